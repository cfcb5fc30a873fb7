/*
 * Gives the tests their shared tools: capturing standard output, a scratch directory removed at
 * exit, a SIGALRM deadline, and injected allocation failure. It also dumps a polyhedron's whole
 * state as text and builds OBJ text for meshes. Allocation failure runs on file-scope globals that
 * the replaced global operator new and, when the process has it, SuiteSparse's allocator table
 * both consult; a FailingAllocation resets them and turns counting on for its lifetime. The
 * harness that fails each allocation of a step in turn builds a fresh design per attempt, runs the
 * step inside a stdout capture and compares designOf snapshots against either the state before the
 * step or an unfailed run.
 */
#include "support/test_support.h"

#include <dlfcn.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

#include "model/console_line.h"
#include "model/oripoly.h"
#include "solver/pipeline.h"

namespace testsupport {

// Runs f and returns everything it printed to stdout.
std::string captureStdout(const std::function<void()>& f) {
    // Flushing first keeps output buffered before the call out of the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    // The capture is a console of its own: a line left open before it is not its line.
    resetConsoleLine();
    f();
    // Flushing again pushes what f left in the stdio buffer into the capture before it is read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

namespace {

// Empty until the first tempPath call creates the directory; every later path shares it.
std::string scratchDir;

// std::remove also removes empty directories on POSIX, and a nonzero return stops the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// The scratch directory goes when the test program ends.
void removeScratchDir() {
    // FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS
    // removes symlinks such as those from symlinkTo themselves rather than following them; 16 caps
    // the descriptors nftw keeps open.
    if (!scratchDir.empty()) nftw(scratchDir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

// Creates one unique directory under TMPDIR, or /tmp when TMPDIR is unset or empty, and returns
// name inside it. If mkdtemp fails, the bare name comes back and resolves against the working
// directory.
std::string tempPath(const std::string& name) {
    std::string& dir = scratchDir;
    if (dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/plicatrope-test-XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs a mutable, null-terminated
        // buffer.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) return name;
        dir = buf.data();
        // Reached only on the first successful creation, so the cleanup is registered once.
        std::atexit(removeScratchDir);
    }
    return dir + "/" + name;
}

// Writes the bytes in binary mode, so line ends such as those from withLineEnds stay as given. The
// path is returned even when the file could not be opened, and the reader then meets the missing
// file.
std::string writeTempFile(const std::string& name, const std::string& text) {
    std::string path = tempPath(name);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp) {
        std::fwrite(text.data(), 1, text.size(), fp);
        std::fclose(fp);
    }
    return path;
}

namespace {

// The message the handler prints; it points at the caller's string, which must outlive the
// Deadline.
const char* deadlineWhat = "";

// write and _exit are async-signal-safe; _exit ends the process at once with status 1, running no
// atexit handlers and flushing no streams.
void onDeadline(int) {
    // Only what is safe in a signal handler.
    ssize_t ignored = write(2, deadlineWhat, std::strlen(deadlineWhat));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(1);
}

}  // namespace

// For example Deadline(5, "stuck") prints "stuck" and exits with status 1 if still alive after
// five seconds. The process has one alarm, so a second Deadline replaces the first one's timer and
// message.
Deadline::Deadline(unsigned seconds, const char* what) {
    deadlineWhat = what;
    std::signal(SIGALRM, onDeadline);
    alarm(seconds);
}

// The alarm is cancelled before the default action comes back, so a pending signal cannot end the
// program after the handler is gone.
Deadline::~Deadline() {
    alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}

namespace {

// The allocation count of the FailingAllocation alive, if any. Everything
// runs on one thread.
bool countingAllocations = false;
// Allocations seen since the live FailingAllocation began; 1 after the first.
long allocationCount = 0;
// The 1-based allocation that fails; 0 never matches, so it only counts.
long failingAllocation = 0;
// Set by FailingAllocationsFrom: after the first failure every later one fails too.
bool failingOnward = false;
// Whether the chosen allocation was reached, read back through FailingAllocation::failed.
bool allocationFailed = false;

// Decides, for every counted allocation, whether it returns null. With failingAllocation 3,
// allocations 1 and 2 succeed and 3 fails; if failingOnward is set the target moves to 4, then 5,
// so each later one fails as well.
bool nextAllocationFails() {
    if (!countingAllocations) return false;
    if (++allocationCount != failingAllocation) return false;
    allocationFailed = true;
    // Memory that stays short fails the next one too.
    if (failingOnward) ++failingAllocation;
    return true;
}

// CHOLMOD allocates through the functions of SuiteSparse's configuration;
// found at run time, so that the tests need not link SuiteSparse themselves.
struct SuiteSparseAllocators {
    // The cast below reads the symbol's first three pointers as these, in this order.
    void* (*mallocFunc)(size_t);
    void* (*callocFunc)(size_t, size_t);
    void* (*reallocFunc)(void*, size_t);
};

// Looked up once per process; null when no SuiteSparse_config symbol is present, and then only
// operator new is counted.
SuiteSparseAllocators* suiteSparseAllocators() {
    static SuiteSparseAllocators* found =
        static_cast<SuiteSparseAllocators*>(dlsym(RTLD_DEFAULT, "SuiteSparse_config"));
    return found;
}

// The table's own functions, kept while the failing ones stand in and forwarded to when an
// allocation is let through.
SuiteSparseAllocators savedSuiteSparseAllocators;

void* failingMalloc(size_t n) {
    return nextAllocationFails() ? nullptr : savedSuiteSparseAllocators.mallocFunc(n);
}
void* failingCalloc(size_t n, size_t size) {
    return nextAllocationFails() ? nullptr : savedSuiteSparseAllocators.callocFunc(n, size);
}
void* failingRealloc(void* p, size_t n) {
    return nextAllocationFails() ? nullptr : savedSuiteSparseAllocators.reallocFunc(p, n);
}

// A zero-byte request becomes one byte, since malloc(0) may return null and operator new must
// return a distinct non-null pointer.
void* allocate(size_t n) {
    if (nextAllocationFails()) return nullptr;
    return std::malloc(n ? n : 1);
}

// The throwing forms of new must throw std::bad_alloc rather than return null.
void* allocateOrThrow(size_t n) {
    void* p = allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// Restarts the count and the failure flag, puts the failing functions into SuiteSparse's table,
// and turns counting on last. nth 0 counts allocations without failing any.
FailingAllocation::FailingAllocation(long nth) {
    allocationCount = 0;
    failingAllocation = nth;
    allocationFailed = false;
    if (SuiteSparseAllocators* a = suiteSparseAllocators()) {
        savedSuiteSparseAllocators = *a;
        a->mallocFunc = failingMalloc;
        a->callocFunc = failingCalloc;
        a->reallocFunc = failingRealloc;
    }
    countingAllocations = true;
}

// Counting stops first, and failingOnward is cleared so the next FailingAllocation fails a single
// allocation unless told otherwise; SuiteSparse gets its saved functions back.
FailingAllocation::~FailingAllocation() {
    countingAllocations = false;
    failingOnward = false;
    if (SuiteSparseAllocators* a = suiteSparseAllocators()) *a = savedSuiteSparseAllocators;
}

// Pauses counting for its scope and restores the earlier setting, so nested pauses work;
// allocations inside neither advance the count nor fail.
AllocationsUncounted::AllocationsUncounted() : counting_(countingAllocations) { countingAllocations = false; }

AllocationsUncounted::~AllocationsUncounted() { countingAllocations = counting_; }

bool FailingAllocation::failed() const { return allocationFailed; }

long FailingAllocation::allocations() const { return allocationCount; }

// failingOnward is set after the base constructor has started counting; nothing allocates in
// between.
FailingAllocationsFrom::FailingAllocationsFrom(long nth) : FailingAllocation(nth) { failingOnward = true; }

namespace {

// The result of running a step once with one allocation failing.
struct Attempt {
    bool failed = false;   // the chosen allocation came, and failed
    bool escaped = false;  // std::bad_alloc left the step, which would end the program
    std::string out;       // what the step printed
    // step.state of the design after the run, compared against before or the unfailed run.
    std::string state;
};

// The step on a fresh design, with its nth allocation failing (none for 0).
Attempt attempt(const StepUnderTest& step, long nth, std::string* before = nullptr) {
    Polyhedron working, backup;
    step.setup(working, backup);
    if (before) *before = step.state(working);
    Attempt a;
    // Whether the test had failed before this attempt, so the extra report below goes out only for
    // failures this attempt brought.
    const bool failing = ::testing::Test::HasFailure();
    a.out = captureStdout([&] {
        // Made inside the capture so the capture's own allocations are neither counted nor failed.
        FailingAllocation fail(nth);
        try {
            step.run(working, backup);
        } catch (const std::bad_alloc&) {
            a.escaped = true;
        }
        // Read while the FailingAllocation is still alive.
        a.failed = fail.failed();
    });
    // Taken after the FailingAllocation is gone, so its allocations are not counted.
    a.state = step.state(working);
    // What the step's own checks said went out with its output.
    if (!failing && ::testing::Test::HasFailure()) ADD_FAILURE() << "at allocation " << nth << ":\n" << a.out;
    return a;
}

}  // namespace

// Runs the step once to count its allocations, once more unfailed to get the unharmed design, then
// fails sampled allocations one at a time. An attempt whose output holds refusal must leave the
// design as it was before the step; one without it must end as the unharmed run did;
// std::bad_alloc must never escape. Returns how many attempts printed the refusal.
int expectEachAllocationFailureRefusedOrMadeUpFor(const StepUnderTest& step, const std::string& refusal,
                                                  long points) {
    long allocations = 0;
    {
        // Scoped so this design is freed before the attempts.
        Polyhedron working, backup;
        step.setup(working, backup);
        captureStdout([&] {
            FailingAllocation count(0);
            step.run(working, backup);
            allocations = count.allocations();
        });
    }
    const std::string unharmed = attempt(step, 0).state;
    // About points attempts: 1000 allocations with points 50 give stride 20 and tries 1, 21, …,
    // 981; with fewer allocations than points every allocation is tried.
    const long stride = std::max(1L, allocations / points);
    int refused = 0;
    for (long n = 1; n <= allocations; n += stride) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
        std::string before;
        const Attempt a = attempt(step, n, &before);
        EXPECT_TRUE(a.failed);
        EXPECT_FALSE(a.escaped) << a.out;
        const bool said = a.out.find(refusal) != std::string::npos;
        refused += said;
        // One failure shown is enough: the rest would repeat it.
        if (a.state != (said ? before : unharmed)) {
            ADD_FAILURE() << (said ? "refused, but the design changed" : "a failure went by unsaid") << "\n"
                          << a.out;
            EXPECT_EQ(a.state, said ? before : unharmed);
            break;
        }
    }
    return refused;
}

// Numbers vertices, then half-edges, then faces in one sequence, so pointers print as positions
// independent of addresses. With 4 vertices and 12 half-edges the first half-edge is 4 and the
// first face 16.
RecordPlaces::RecordPlaces(const Polyhedron& m) {
    long i = 0;
    for (const Vertex& v : m.vertices) at_[&v] = i++;
    for (const HalfEdge& h : m.halfEdges) at_[&h] = i++;
    for (const Face& f : m.faces) at_[&f] = i++;
}

// -1 for null, -2 for an address that is none of the model's records.
long RecordPlaces::operator()(const void* record) const {
    if (!record) return -1;
    auto found = at_.find(record);
    return found == at_.end() ? -2 : found->second;
}

// Writes every field the steps touch as text, so two designs compare by string equality. Precision
// 17 round-trips doubles, so any change of a value shows; pointers go out as RecordPlaces
// positions, so equal designs built apart give equal text.
std::string designOf(const Polyhedron& m) {
    const RecordPlaces place(m);
    std::ostringstream out;
    out.precision(17);
    auto vec2 = [&](const Vec2& p) { out << " (" << p.x << " " << p.y << ")"; };
    out << "counts " << m.numVertices << " " << m.numEdges << " " << m.numInteriorEdges << " " << m.numFaces
        << " prepared " << m.prepared << "\n";
    for (const Vertex& v : m.vertices) {
        out << "v " << v.index << " " << v.pos.x << " " << v.pos.y << " " << v.pos.z << " " << v.offset.x
            << " " << v.offset.y << " " << v.offset.z << " " << v.onCut << " " << v.cutDistance << " "
            << place(v.towardCut) << " :";
        for (const HalfEdge* h : v.edge) out << " " << place(h);
        out << "\n";
    }
    for (const HalfEdge& h : m.halfEdges) {
        out << "h " << h.index << " " << h.edgeIndex << " " << place(h.vert) << " " << place(h.face) << " "
            << place(h.pair) << " " << place(h.next) << " " << place(h.prev) << " " << h.onCut << " "
            << h.cornerAngle << " " << h.length << " " << h.tuckAngle;
        vec2(h.corner);
        vec2(h.direction);
        out << "\n";
    }
    for (const Face& f : m.faces) {
        out << "f " << f.index << " " << place(f.edge) << " " << f.boundaryDigon;
        vec2(f.translation);
        out << "\n";
    }
    out << "cut";
    for (const HalfEdge* h : m.perimeter) out << " " << place(h);
    const LayoutSolver& s = m.solver;
    out << "\nsolver " << s.allocated << " " << s.halted << " " << s.widthsReady << " "
        << s.translationsReady;
    // Counts without storage are those of the last allocation, which no step reads.
    if (s.allocated) out << " " << s.numVertices << " " << s.numEdges << " " << s.numFaces;
    out << "\n";
    for (const std::vector<double>* a :
         {&s.edgeAngles, &s.particularAngles, &s.tuckWidths, &s.particularWidths, &s.finiteLayout.widths}) {
        out << "values";
        for (double x : *a) out << " " << x;
        out << "\n";
    }
    out << "kept";
    for (const Vec2& t : s.finiteLayout.translations) vec2(t);
    const CreasePattern& cp = m.creasePattern;
    // The second number is 1 only when the pattern points back at this model.
    out << "\npattern " << cp.built << " " << (cp.model == &m) << " " << cp.vertices.size() << " "
        << cp.halfEdges.size() << " " << cp.faces.size() << " " << cp.lines.size() << "\n";
    return out.str();
}

// Any old entry of that name is removed first, since symlink fails when the name exists.
std::string symlinkTo(const std::string& target, const std::string& name) {
    std::string link = tempPath(name);
    unlink(link.c_str());
    EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    return link;
}

std::string dataPath(const std::string& name) { return std::string(PLICATROPE_TEST_DATA) + "/" + name; }

std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes, line ends included, as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string exampleObj(const std::string& name) {
    return readFile(std::string(PLICATROPE_EXAMPLES) + "/" + name);
}

namespace {

struct P3 {
    double x, y, z;
};

// Faces come in 0-based and go out 1-based, as OBJ indices count from 1.
std::string toObj(const std::vector<P3>& v, const std::vector<std::vector<int>>& f) {
    std::ostringstream out;
    out.precision(17);
    for (const P3& p : v) out << "v " << p.x << " " << p.y << " " << p.z << "\n";
    for (const auto& face : f) {
        out << "f";
        for (int i : face) out << " " << i + 1;
        out << "\n";
    }
    return out.str();
}

}  // namespace

// Four alternate corners of the cube of side 2 around the origin, four triangles.
std::string tetrahedronObj() {
    return "v 1 1 1\nv 1 -1 -1\nv -1 1 -1\nv -1 -1 1\n"
           "f 1 2 3\nf 2 4 3\nf 1 3 4\nf 1 4 2\n";
}

// A cube with one corner at the origin and edge s; each face is listed counter-clockwise seen from
// outside, for example the bottom {0, 3, 2, 1} has normal -z.
std::string cubeObj(double s) {
    std::vector<P3> v = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                         {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    std::vector<std::vector<int>> f = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    return toObj(v, f);
}

std::string octahedronObj() {
    return "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
           "f 1 3 5\nf 2 5 3\nf 1 5 4\nf 2 4 5\nf 1 6 3\nf 2 3 6\nf 1 4 6\nf 2 6 4\n";
}

// Starts from the icosahedron built on the golden ratio t, pushes its points onto the unit sphere
// and splits every triangle into four per level. After levels steps there are 20·4^levels faces;
// one level gives 80 faces and 42 vertices.
std::string sphereObj(int levels) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<P3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::vector<int>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto unit = [](P3 p) {
        double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        return P3{p.x / l, p.y / l, p.z / l};
    };
    for (P3& p : v) p = unit(p);
    for (int level = 0; level < levels; ++level) {
        // Keyed by the sorted index pair, so the two triangles on an edge share one midpoint and
        // the mesh stays closed.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            P3 m = unit(P3{(v[a].x + v[b].x) / 2, (v[a].y + v[b].y) / 2, (v[a].z + v[b].z) / 2});
            v.push_back(m);
            mid[key] = (int)v.size() - 1;
            return (int)v.size() - 1;
        };
        std::vector<std::vector<int>> g;
        for (const auto& tri : f) {
            int a = midpoint(tri[0], tri[1]), b = midpoint(tri[1], tri[2]), c = midpoint(tri[2], tri[0]);
            g.push_back({tri[0], a, c});
            g.push_back({tri[1], b, a});
            g.push_back({tri[2], c, b});
            g.push_back({a, b, c});
        }
        f.swap(g);
    }
    // Make every face counter-clockwise seen from outside.
    for (auto& tri : f) {
        const P3 &a = v[tri[0]], &b = v[tri[1]], &c = v[tri[2]];
        P3 u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
        P3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        // The sphere is centred on the origin, so a normal pointing away from it has a positive
        // dot product with a corner; a negative one means the face is reversed.
        if (n.x * a.x + n.y * a.y + n.z * a.z < 0) std::swap(tri[1], tri[2]);
    }
    return toObj(v, f);
}

// An open grid of (n+1)² points over [-0.5, 0.5]², raised by a cosine bump, each square split into
// two triangles; n = 1 gives 4 vertices and 2 faces.
std::string openGridObj(int n) {
    std::vector<P3> v;
    const double pi = 3.141592653589793;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            double x = (double)i / n - 0.5, y = (double)j / n - 0.5;
            v.push_back(P3{x, y, 0.15 * std::cos(pi * x) * std::cos(pi * y)});
        }
    std::vector<std::vector<int>> f;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // a is point (i, j), b its right neighbour, c the one diagonally up-right and d the
            // one above.
            int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            f.push_back({a, b, c});
            f.push_back({a, c, d});
        }
    return toObj(v, f);
}

// n rings around the central axis, each of m points around the tube; id wraps both indices, so the
// last ring joins the first and the surface is closed, with 2nm triangles.
std::string torusObj(int n, int m, double R, double r) {
    const double pi = 3.141592653589793;
    std::vector<P3> v;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            double u = 2.0 * pi * i / n, w = 2.0 * pi * j / m;
            v.push_back(P3{(R + r * std::cos(w)) * std::cos(u), (R + r * std::cos(w)) * std::sin(u),
                           r * std::sin(w)});
        }
    auto id = [&](int i, int j) { return (i % n) * m + j % m; };
    std::vector<std::vector<int>> f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            f.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            f.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return toObj(v, f);
}

// Each cap's rings end at its junction circle, and the top cap skips that circle because the
// side's last ring already has it. So there are 2·capRings − 1 + rings circles; capRings 2 and
// rings 3 give 6.
std::string capsuleObj(int n, int rings, int capRings, double length, double radius) {
    const double pi = 3.141592653589793;
    // Circles from the bottom cap's first ring to the top cap's last, each
    // of n points; the poles come last.
    std::vector<P3> v;
    std::vector<double> zs, rs;
    for (int k = 1; k <= capRings; ++k) {
        double a = 0.5 * pi * k / capRings;
        zs.push_back(-0.5 * length - radius * std::cos(a));
        rs.push_back(radius * std::sin(a));
    }
    for (int k = 1; k <= rings; ++k) {
        zs.push_back(-0.5 * length + length * k / rings);
        rs.push_back(radius);
    }
    for (int k = capRings - 1; k >= 1; --k) {
        double a = 0.5 * pi * k / capRings;
        zs.push_back(0.5 * length + radius * std::cos(a));
        rs.push_back(radius * std::sin(a));
    }
    const int circles = (int)zs.size();
    for (int c = 0; c < circles; ++c)
        for (int i = 0; i < n; ++i) {
            double u = 2.0 * pi * i / n;
            v.push_back(P3{rs[c] * std::cos(u), rs[c] * std::sin(u), zs[c]});
        }
    // The two pole points follow all circles; the caps are fans around them.
    const int bottom = (int)v.size(), top = bottom + 1;
    v.push_back(P3{0, 0, -0.5 * length - radius});
    v.push_back(P3{0, 0, 0.5 * length + radius});
    auto id = [&](int c, int i) { return c * n + i % n; };
    std::vector<std::vector<int>> f;
    for (int i = 0; i < n; ++i) {
        f.push_back({bottom, id(0, i + 1), id(0, i)});
        f.push_back({top, id(circles - 1, i), id(circles - 1, i + 1)});
    }
    for (int c = 0; c + 1 < circles; ++c)
        for (int i = 0; i < n; ++i) {
            f.push_back({id(c, i), id(c, i + 1), id(c + 1, i + 1)});
            f.push_back({id(c, i), id(c + 1, i + 1), id(c + 1, i)});
        }
    return toObj(v, f);
}

// Scales only lines of the form "v x y z", keeping three coordinates and dropping anything after
// them; every other line, faces and texture coordinates included, is copied. Each output line ends
// in a single newline.
std::string scaledObj(const std::string& objText, double factor) {
    std::istringstream in(objText);
    std::ostringstream out;
    out.precision(17);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string keyword;
        double x, y, z;
        if (fields >> keyword && keyword == "v" && fields >> x >> y >> z)
            out << "v " << factor * x << " " << factor * y << " " << factor * z << "\n";
        else
            out << line << "\n";
    }
    return out.str();
}

// First steps with converging set until a step reports convergence, then keeps stepping until one
// does not move. Returns that step's number, or -1 after cap steps. If convergence comes at step
// 3, step 4 still moves and step 5 does not, it returns 5 with *convergedAt 3; a step that
// converges without moving ends it at once.
int idleUntilRest(Polyhedron& working, const SolverOptions& options, int cap, int* convergedAt) {
    bool converging = true;
    if (convergedAt) *convergedAt = -1;
    for (int i = 1; i <= cap; ++i) {
        IdleStepResult r = idleStep(working, options, converging);
        if (converging && r.converged) {
            converging = false;
            if (convergedAt) *convergedAt = i;
        }
        if (!converging && !r.moved) return i;
    }
    return -1;
}

// Writes the text to a scratch file, loads it with its output discarded, and returns load's
// result.
int loadObjText(Polyhedron& model, const std::string& objText, const std::string& name) {
    std::string path = writeTempFile(name, objText);
    int result = -1;
    captureStdout([&] { result = model.load(path.c_str()); });
    return result;
}

// Reads only the OBJ; half-edges are paired only when the read returns 0.
int readObjText(Polyhedron& model, const std::string& objText, const std::string& name) {
    std::string path = writeTempFile(name, objText);
    int result = -1;
    captureStdout([&] {
        result = model.readOBJ(path.c_str());
        if (result == 0) model.pairHalfEdges();
    });
    return result;
}

// Negates x and reverses each face's corner order; the mirror alone would turn faces inside out,
// and the reversal turns them back.
std::string objInModelCoordinates(const std::vector<Vec3>& points,
                                  const std::vector<std::vector<int>>& faces) {
    std::vector<P3> v;
    for (const Vec3& p : points) v.push_back(P3{-p.x, p.y, p.z});
    std::vector<std::vector<int>> f;
    for (const auto& face : faces) f.emplace_back(face.rbegin(), face.rend());
    return toObj(v, f);
}

std::string polygonInModelCoordinates(const std::vector<Vec3>& points) {
    std::vector<int> face;
    for (int i = 0; i < (int)points.size(); ++i) face.push_back(i);
    return objInModelCoordinates(points, {face});
}

// n points of the unit circle at z = 0, then the same n at z = 1, with quads for the sides and one
// n-gon per cap. The bottom lists its points in descending order so it faces -z. Side normals
// point at the middle angle π(2i+1)/n between corners i and i + 1.
std::string cappedCylinderObj(int n, bool textureAndNormals) {
    const double pi = 3.141592653589793;
    std::ostringstream out;
    out.precision(17);
    for (int z = 0; z <= 1; ++z)
        for (int i = 0; i < n; ++i)
            out << "v " << std::cos(2.0 * pi * i / n) << " " << std::sin(2.0 * pi * i / n) << " " << z
                << "\n";
    if (textureAndNormals) {
        for (int z = 0; z <= 1; ++z)
            for (int i = 0; i < n; ++i) out << "vt " << (double)i / n << " " << z << "\n";
        for (int i = 0; i < n; ++i)
            out << "vn " << std::cos(pi * (2 * i + 1) / n) << " " << std::sin(pi * (2 * i + 1) / n) << " 0\n";
        out << "vn 0 0 1\nvn 0 0 -1\n";
    }
    // Vertex k has texture coordinate k; side i has normal i, the caps n and n + 1.
    auto face = [&](const std::vector<int>& corners, int normal) {
        out << "f";
        for (int k : corners) {
            out << " " << k + 1;
            if (textureAndNormals) out << "/" << k + 1 << "/" << normal + 1;
        }
        out << "\n";
    };
    for (int i = 0; i < n; ++i) face({i, (i + 1) % n, n + (i + 1) % n, n + i}, i);
    std::vector<int> top, bottom;
    for (int i = 0; i < n; ++i) {
        top.push_back(n + i);
        bottom.push_back(n - 1 - i);
    }
    face(top, n);
    face(bottom, n + 1);
    return out.str();
}

std::string withLineEnds(const std::string& objText, const std::string& end) {
    std::string text;
    // For example end "\r\n" turns every newline into a carriage return and newline.
    for (char c : objText) text += c == '\n' ? end : std::string(1, c);
    return text;
}

// The regular dodecahedron: the eight corners (±1, ±1, ±1) and the cyclic points (0, ±1/φ, ±φ).
// Twelve pentagons, or, when fanned, each pentagon split into five triangles around its centroid,
// giving 32 vertices and 60 triangles.
std::string dodecahedronObj(bool fanned) {
    const double p = (1.0 + std::sqrt(5.0)) / 2.0, q = 1.0 / p;
    std::vector<P3> v;
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            for (double z : {-1.0, 1.0}) v.push_back(P3{x, y, z});
    for (double a : {-q, q})
        for (double b : {-p, p}) v.push_back(P3{0, a, b});
    for (double a : {-q, q})
        for (double b : {-p, p}) v.push_back(P3{a, b, 0});
    for (double b : {-p, p})
        for (double a : {-q, q}) v.push_back(P3{b, 0, a});
    const std::vector<std::vector<int>> pentagons = {
        {0, 8, 4, 14, 12},  {1, 9, 11, 3, 17},  {2, 16, 17, 3, 13}, {3, 11, 7, 15, 13},
        {4, 8, 10, 6, 18},  {4, 18, 19, 5, 14}, {12, 1, 17, 16, 0}, {12, 14, 5, 9, 1},
        {13, 15, 6, 10, 2}, {15, 7, 19, 18, 6}, {16, 2, 10, 8, 0},  {19, 7, 11, 9, 5}};
    if (!fanned) return toObj(v, pentagons);
    std::vector<std::vector<int>> triangles;
    for (const auto& f : pentagons) {
        P3 c{0, 0, 0};
        // The centroid is the mean of the pentagon's five corners.
        for (int i : f) c = P3{c.x + v[i].x / 5, c.y + v[i].y / 5, c.z + v[i].z / 5};
        v.push_back(c);
        for (int i = 0; i < 5; ++i) triangles.push_back({(int)v.size() - 1, f[i], f[(i + 1) % 5]});
    }
    return toObj(v, triangles);
}

}  // namespace testsupport

// Every allocation of the test programs goes through FailingAllocation's count.
void* operator new(size_t n) { return testsupport::allocateOrThrow(n); }
void* operator new[](size_t n) { return testsupport::allocateOrThrow(n); }
// The nothrow forms return null when the allocation fails instead of throwing.
void* operator new(size_t n, const std::nothrow_t&) noexcept { return testsupport::allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return testsupport::allocate(n); }
// Every new gets its memory from malloc, so each delete form frees with std::free; the sized forms
// ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
