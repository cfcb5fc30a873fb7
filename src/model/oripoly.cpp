#include "model/oripoly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/console_line.h"
#include "model/memory_use.h"

namespace {
const double kTwoPi = 6.283185307179586;
}

Vertex::Vertex() : bendDefect(kTwoPi), onCut(false), index(-1), cutDistance(DBL_MAX), towardCut(nullptr) {}

Polyhedron::Polyhedron() { solver.model = this; }

// Members are destroyed in reverse order: the crease pattern, the solver, then
// the lists. Nothing follows a link, so a half-read model is freed safely.
Polyhedron::~Polyhedron() = default;

void Polyhedron::clearVisited() {
    for (HalfEdge& h : halfEdges) h.visited = false;
}

void Polyhedron::clearFlooded() {
    for (Face& f : faces) f.flooded = false;
}

void Polyhedron::resetFaceDepths() {
    for (Face& f : faces) f.depth = -1;
}

void Polyhedron::numberElements() {
    for (Vertex& v : vertices) v.index = -1;
    for (HalfEdge& h : halfEdges) {
        h.index = -1;
        h.edgeIndex = -1;
    }
    for (Face& f : faces) f.index = -1;

    numVertices = 0;
    for (Vertex& v : vertices) v.index = numVertices++;

    numInteriorEdges = 0;
    numEdges = 0;
    int count = 0;
    for (HalfEdge& h : halfEdges) {
        if (h.edgeIndex == -1) {
            if (!h.onCut && !h.pair->onCut) ++numInteriorEdges;
            h.edgeIndex = numEdges;
            h.pair->edgeIndex = numEdges;
            ++numEdges;
        }
        h.index = count++;
    }

    numFaces = 0;
    for (Face& f : faces) f.index = numFaces++;
}

namespace {

// The UTF-8 byte-order mark that some editors write before the first line.
bool isByteOrderMark(const char* text) { return std::memcmp(text, "\xEF\xBB\xBF", 3) == 0; }

// One line of the file, whatever its length. LF, CR LF and a lone CR (old
// Mac text) each end a line, so files from any system read alike.
struct Line {
    // Without its line end. Parsing stops at a NUL byte in it, but the line
    // still ends where the file says, so line numbers stay right.
    std::string text;
    // As read: "\n", "\r\n", "\r", or "" for a last line without one.
    const char* end = "";
    // Nothing has been read from the file yet.
    bool atFileStart = true;
};

bool readLine(FILE* fp, Line& line) {
    line.text.clear();
    line.end = "";
    bool any = false;
    int c;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n') {
            line.end = "\n";
            break;
        }
        if (c == '\r') {
            int after = std::getc(fp);
            if (after == '\n') {
                line.end = "\r\n";
                break;
            }
            if (after != EOF) std::ungetc(after, fp);
            line.end = "\r";
            break;
        }
        line.text.push_back((char)c);
        // A byte-order mark is not part of the first line: left in, it would
        // hide that line's keyword.
        if (line.atFileStart && line.text.size() == 3 && isByteOrderMark(line.text.data())) line.text.clear();
    }
    line.atFileStart = false;
    return any;
}

template <typename Char>
Char* skipBlanks(Char* s) {
    while (std::isspace((unsigned char)*s)) ++s;
    return s;
}

template <typename Char>
Char* skipWord(Char* s) {
    while (*s && !std::isspace((unsigned char)*s)) ++s;
    return s;
}

// The white-space separated words of a line, the keyword included, up to `most`.
int countWords(const char* line, int most) {
    int n = 0;
    for (const char* s = skipBlanks(line); *s && n < most; s = skipBlanks(skipWord(s))) ++n;
    return n;
}

// A number of a face corner as "%d" reads it, kept as long so that indices
// too big for an int are merely out of range; `text` is what the file says.
struct CornerIndex {
    long value = 0;
    const char* text = "0";
    int textLength = 1;
};

bool readIndex(const char*& s, CornerIndex& index) {
    const char* p = skipBlanks(s);
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    index.value = v;
    index.text = p;
    index.textLength = (int)(end - p);
    s = end;
    return true;
}

// One corner read like "%d/%d/%d": absent indices are 0, and after an empty
// texture index the normal index is not read.
struct Corner {
    CornerIndex vertex, texture, normal;
    bool hasVertex = false;
};

Corner parseCorner(const char* field) {
    Corner c;
    const char* s = field;
    if (!readIndex(s, c.vertex)) return c;
    c.hasVertex = true;
    if (*s != '/') return c;
    ++s;
    if (!readIndex(s, c.texture)) return c;
    if (*s != '/') return c;
    ++s;
    readIndex(s, c.normal);
    return c;
}

// Splits at any white space, a run counting as one, so that tabs between
// corners and blanks or a CR before the line end read as exported files mean
// them. The fields are cut out of `text` in place.
std::vector<char*> splitFields(char* text) {
    std::vector<char*> fields;
    for (char* s = skipBlanks(text); *s; s = skipBlanks(s)) {
        fields.push_back(s);
        s = skipWord(s);
        if (*s) *s++ = '\0';
    }
    return fields;
}

// The corners of a face line start after its keyword, whatever white space
// follows it, so "f\t1 2 3" and a line indented by a tab read like "f 1 2 3".
char* cornerText(char* line) { return skipBlanks(skipWord(skipBlanks(line))); }

// The reader's own tables, dropped when it returns.
struct ObjTables {
    std::vector<Vertex*> vertices;  // by file number - 1
    std::vector<long> vertexLines;
    std::vector<long> faceLines;
    long numTex = 0;
    long numNormals = 0;

    // Each record is echoed whole, with its line end, a lone CR as LF so that
    // the console shows one record a line. A last line without a line end
    // leaves the console inside it: whatever follows starts a line of its own.
    void echo(const Line& line) {
        consoleLine("\t%s", line.text.c_str());
        consolePrintf("%s", std::strcmp(line.end, "\r") == 0 ? "\n" : line.end);
    }
};

// Checks one index against the count of its records read so far and gives
// the record's number from 1 (0 for none) in `number`; `lowest` is 1 for
// vertices and 0 for the optional texture and normal indices. A negative
// index counts back from the last record of its kind read so far: -1 is the
// last.
bool indexInRange(long lineNo, const CornerIndex& index, long lowest, long count, const char* one,
                  const char* many, long& number) {
    const bool relative = index.value < 0;
    number = relative ? index.value + count + 1 : index.value;
    if (number >= (relative ? 1 : lowest) && number <= count) return true;
    if (index.value == 0)
        consoleLine("line %ld: face corner names %s 0; %s are numbered from 1\n", lineNo, one, many);
    else
        consoleLine("line %ld: face corner names %s %.*s, but only %ld %s %s defined\n", lineNo, one,
                    index.textLength, index.text, count, count == 1 ? one : many, count == 1 ? "is" : "are");
    return false;
}

// The first three fields after the keyword, each converted from its longest
// numeric prefix, so that "1x" reads as 1. A field without any ("one", "-")
// is not a coordinate at all: -1. Otherwise the number of fields read; the
// missing ones are left as they were.
int readCoordinates(const char* line, double xyz[3]) {
    const char* s = skipWord(skipBlanks(line));
    int n = 0;
    for (; n < 3 && *(s = skipBlanks(s)); ++n) {
        char* end = nullptr;
        xyz[n] = std::strtod(s, &end);
        if (end == s) return -1;
        s = skipWord(end);
    }
    return n;
}

bool readVertexLine(std::list<Vertex>& vertices, ObjTables& t, const char* line, long lineNo) {
    double xyz[3] = {0.0, 0.0, 0.0};
    const int fields = readCoordinates(line, xyz);
    if (fields < 0) {
        consoleLine("line %ld: vertex coordinate is not a number\n", lineNo);
        return false;
    }
    if (fields < 3) consoleLine("error! vert coord should be 3D\n");
    Vertex v;
    v.pos = Vec3(-xyz[0], xyz[1], xyz[2]);
    if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y) || !std::isfinite(v.pos.z)) {
        consoleLine("line %ld: vertex coordinate is not a finite number\n", lineNo);
        return false;
    }
    // Lengths are multiplied with each other several times over by the
    // geometry and the solver; far beyond any real model they overflow.
    const double largest = 1e38;
    if (std::fabs(v.pos.x) > largest || std::fabs(v.pos.y) > largest || std::fabs(v.pos.z) > largest) {
        consoleLine("line %ld: vertex coordinate is too large; coordinates must lie within -1e38 .. 1e38\n",
                    lineNo);
        return false;
    }
    vertices.push_back(v);
    vertices.back().edge.reserve(Vertex::kEdgeRoom);
    t.vertices.push_back(&vertices.back());
    t.vertexLines.push_back(lineNo);
    return true;
}

// Texture coordinates and normals are only counted; a short one is still
// counted, with a warning. `words` includes the keyword.
void warnIfShort(const char* line, int words, const char* warning) {
    if (countWords(line, words) < words) consoleLine("%s", warning);
}

// Reads the corners of a face line into `p`; says why and returns false when
// the line names a vertex, texture or normal that is not there.
bool readCorners(ObjTables& t, char* line, long lineNo, std::vector<Vertex*>& p, std::vector<long>& numbers) {
    std::vector<char*> fields = splitFields(cornerText(line));
    for (size_t i = 0; i < fields.size(); ++i) {
        Corner c = parseCorner(fields[i]);
        if (!c.hasVertex) {
            consoleLine("line %ld: face corner %zu has no vertex number\n", lineNo, i + 1);
            return false;
        }
        long vertex = 0, texture = 0, normal = 0;
        if (!indexInRange(lineNo, c.vertex, 1, (long)t.vertices.size(), "vertex", "vertices", vertex) ||
            !indexInRange(lineNo, c.texture, 0, t.numTex, "texture coordinate", "texture coordinates",
                          texture) ||
            !indexInRange(lineNo, c.normal, 0, t.numNormals, "normal", "normals", normal))
            return false;
        p.push_back(t.vertices[vertex - 1]);
        numbers.push_back(vertex);
    }
    return true;
}

// A face needs three corners and may name a vertex only once: the half-edge
// records cannot hold anything else.
bool isPolygon(long lineNo, std::vector<long> numbers) {
    if (numbers.size() < 3) {
        consoleLine("line %ld: face has %zu corner%s; a face needs at least 3\n", lineNo, numbers.size(),
                    numbers.size() == 1 ? "" : "s");
        return false;
    }
    std::sort(numbers.begin(), numbers.end());
    auto twice = std::adjacent_find(numbers.begin(), numbers.end());
    if (twice != numbers.end()) {
        consoleLine("line %ld: face names vertex %ld twice\n", lineNo, *twice);
        return false;
    }
    return true;
}

// Corner i leaves p[i] towards p[i-1], so the `next` cycle runs against the
// file's order of corners.
void makeFace(std::list<Face>& faces, std::list<HalfEdge>& halfEdges, const std::vector<Vertex*>& p) {
    size_t k = p.size();
    faces.push_back(Face());
    Face* face = &faces.back();
    std::vector<HalfEdge*> h(k);
    for (size_t i = 0; i < k; ++i) {
        halfEdges.push_back(HalfEdge());
        h[i] = &halfEdges.back();
    }
    for (size_t i = 0; i < k; ++i) {
        h[i]->vert = p[(i + k - 1) % k];
        h[i]->next = h[(i + k - 1) % k];
        h[i]->prev = h[(i + 1) % k];
        h[i]->face = face;
        p[i]->edge.push_back(h[i]);
    }
    face->edge = h[0];
}

bool readFaceLine(Polyhedron& model, ObjTables& t, char* line, long lineNo) {
    std::vector<Vertex*> p;
    std::vector<long> numbers;
    if (!readCorners(t, line, lineNo, p, numbers) || !isPolygon(lineNo, numbers)) return false;
    makeFace(model.faces, model.halfEdges, p);
    t.faceLines.push_back(lineNo);
    return true;
}

bool isKeyword(const char* word, size_t length, const char* keyword) {
    return length == std::strlen(keyword) && std::memcmp(word, keyword, length) == 0;
}

// Reads every record of the file; says why and returns false on the first
// line that refuses it. `longestLine` is the length of the longest line, so
// that the one buffer holds every line without growing.
bool readRecords(FILE* fp, Polyhedron& model, ObjTables& t, size_t longestLine) {
    Line line;
    line.text.reserve(longestLine);
    for (long lineNo = 1; readLine(fp, line); ++lineNo) {
        const char* word = skipBlanks(line.text.c_str());
        const size_t length = skipWord(word) - word;
        if (length == 0 || word[0] == '#') continue;
        bool ok = true;
        if (isKeyword(word, length, "v")) {
            t.echo(line);
            ok = readVertexLine(model.vertices, t, line.text.c_str(), lineNo);
        } else if (isKeyword(word, length, "vt")) {
            t.echo(line);
            warnIfShort(line.text.c_str(), 3, "error! tex coord should be 2D\n");
            ++t.numTex;
        } else if (isKeyword(word, length, "vn")) {
            t.echo(line);
            warnIfShort(line.text.c_str(), 4, "error! normal coord should be 3D\n");
            ++t.numNormals;
        } else if (isKeyword(word, length, "f")) {
            if (t.vertices.empty()) {
                consoleLine("line %ld: face comes before any vertex\n", lineNo);
                return false;
            }
            t.echo(line);
            ok = readFaceLine(model, t, &line.text[0], lineNo);
        }
        if (!ok) return false;
    }
    if (std::ferror(fp)) {
        consoleLine("could not read file\n");
        return false;
    }
    if (t.vertices.empty()) {
        consoleLine("the file defines no vertex\n");
        return false;
    }
    if (t.faceLines.empty()) {
        consoleLine("the file defines no face\n");
        return false;
    }
    return true;
}

// Vertices that no face uses have no outgoing half-edge, which every later
// step starts from; they are common in real files, so they go with a note.
void dropUnusedVertices(std::list<Vertex>& vertices) {
    size_t before = vertices.size();
    vertices.remove_if([](const Vertex& v) { return v.edge.empty(); });
    size_t dropped = before - vertices.size();
    if (dropped == 1)
        consoleLine("dropped 1 vertex that no face uses\n");
    else if (dropped > 1)
        consoleLine("dropped %zu vertices that no face uses\n", dropped);
}

// Opens a regular file for reading, links followed. Anything else is
// refused at once: a FIFO would block until some writer came, and a device
// such as /dev/zero never ends. Opening without blocking and judging the
// descriptor leaves no gap in which the name could change.
FILE* openRegularFile(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        consoleLine("could not open file\n");
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        consoleLine("not a regular file: %s\n", path);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    FILE* fp = flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : fdopen(fd, "r");
    if (!fp) {
        close(fd);
        consoleLine("could not open file\n");
    }
    return fp;
}

// What a first pass over the file finds, before any record is built: the
// lines the reader would take for vertex and face records, the corners of
// the faces, and the longest line, which the reader holds
// whole. Lines end and are taken by their first word as the reader ends and
// takes them; where the two could differ (a NUL inside a face line) this
// pass counts more, never fewer.
struct RecordCounts {
    double vertices = 0, faces = 0, corners = 0, longestLine = 0;
};

class RecordCounter {
public:
    explicit RecordCounter(RecordCounts& counts) : counts_(counts) {}

    void feed(const char* p, size_t n) {
        const char* end = p + n;
        if (atFileStart_ && n >= 3 && isByteOrderMark(p)) {
            p += 3;
            lineLength_ = 3;
        }
        atFileStart_ = false;
        while (p < end) {
            const char* lineEnd = p;
            while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
            scan(p, lineEnd);
            lineLength_ += (size_t)(lineEnd - p);
            if (lineEnd == end) return;
            endLine();
            p = lineEnd + 1;
        }
    }

    void finish() { endLine(); }

private:
    enum Phase { Leading, Keyword, Corners, Skip };

    static bool isBlank(char c) { return std::isspace((unsigned char)c) != 0; }

    // Part of one line, without its line end.
    void scan(const char* p, const char* end) {
        for (; p < end && phase_ != Skip; ++p) {
            const char c = *p;
            if (phase_ == Leading) {
                if (c == '\0') {
                    phase_ = Skip;  // the reader sees no word on this line
                } else if (!isBlank(c)) {
                    phase_ = Keyword;
                    length_ = 0;
                    addToKeyword(c);
                }
            } else if (phase_ == Keyword) {
                if (isBlank(c) || c == '\0')
                    endKeyword();
                else
                    addToKeyword(c);
            } else {  // the corners of a face line
                const bool separator = isBlank(c) || c == '\0';
                if (!separator && !inCorner_) ++counts_.corners;
                inCorner_ = !separator;
            }
        }
    }

    void endLine() {
        if (phase_ == Keyword) endKeyword();
        counts_.longestLine = std::max(counts_.longestLine, (double)lineLength_);
        lineLength_ = 0;
        phase_ = Leading;
    }

    void addToKeyword(char c) {
        if (length_ < sizeof keyword_) keyword_[length_] = c;
        ++length_;
    }

    void endKeyword() {
        phase_ = Skip;
        if (length_ != 1) return;
        if (keyword_[0] == 'v') {
            ++counts_.vertices;
        } else if (keyword_[0] == 'f') {
            ++counts_.faces;
            phase_ = Corners;
            inCorner_ = false;
        }
    }

    RecordCounts& counts_;
    Phase phase_ = Leading;
    char keyword_[3] = {0, 0, 0};
    size_t length_ = 0;
    size_t lineLength_ = 0;
    bool inCorner_ = false;
    bool atFileStart_ = true;
};

// Reads the whole file in large blocks and puts it back to its start;
// false when it cannot be read.
bool countRecords(FILE* fp, RecordCounts& counts) {
    std::vector<char> block(1 << 20);
    RecordCounter counter(counts);
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), fp)) > 0) counter.feed(block.data(), n);
    counter.finish();
    return !std::ferror(fp) && std::fseek(fp, 0, SEEK_SET) == 0;
}

// The model is judged as Develop judges its systems: within half of the
// memory the process may use, the rest being left for the model open now,
// its crease pattern, the views and Develop.
bool fitsInMemory(const RecordCounts& counts) {
    const double bytes = loadBytes(counts.vertices, counts.faces, counts.corners, counts.longestLine);
    const double limit = LayoutSolver::storageLimit();
    if (bytes <= limit) return true;
    consoleLine("model too large to open (v:%.0f f:%.0f): loading may need %.1f MB, %.1f MB allowed\n",
                counts.vertices, counts.faces, bytes / kMegabyte, limit / kMegabyte);
    return false;
}

// Reads the records of a file that was judged to fit and checks the surface
// they make; -1, having said why, when the file is refused.
int readSurface(FILE* fp, Polyhedron& model, const RecordCounts& counts) {
    ObjTables t;
    t.vertices.reserve(10000);
    t.vertexLines.reserve(10000);
    t.faceLines.reserve(10000);
    if (!readRecords(fp, model, t, (size_t)counts.longestLine)) return -1;
    std::string reason;
    if (model.checkSurface(t.vertexLines, t.faceLines, reason) != 0) {
        consoleLine("%s", reason.c_str());
        return -1;
    }
    dropUnusedVertices(model.vertices);
    return 0;
}

void sayOutOfMemory(double vertices, double faces) {
    consoleLine("not enough memory to open the model (v:%.0f f:%.0f)\n", vertices, faces);
}

}  // namespace

int Polyhedron::readOBJ(const char* path) {
    FILE* fp = openRegularFile(path);
    if (!fp) return -1;
    RecordCounts counts;
    int result = -1;
    try {
        // A file without a face is refused from its counts, with nothing
        // echoed and no record built: a point cloud of a million vertices
        // would otherwise be built whole only to be refused.
        if (!countRecords(fp, counts)) {
            consoleLine("could not read file\n");
        } else if (counts.vertices == 0 && counts.faces == 0) {
            consoleLine("the file defines no vertex\n");
        } else if (counts.faces == 0) {
            consoleLine("the file defines no face\n");
        } else if (fitsInMemory(counts)) {
            result = readSurface(fp, *this, counts);
        }
    } catch (const std::bad_alloc&) {
        // The records made so far go with the model, which the caller drops.
        sayOutOfMemory(counts.vertices, counts.faces);
        result = -1;
    }
    std::fclose(fp);
    return result;
}

void Polyhedron::pairHalfEdges() {
    for (HalfEdge& p : halfEdges) {
        if (p.pair) continue;
        Vertex* tail = p.prev->vert;
        for (HalfEdge* s : p.vert->edge) {
            if (s->vert == tail && !s->pair) {
                p.pair = s;
                s->pair = &p;
                break;
            }
        }
    }
    closeBoundary();
}

void Polyhedron::closeBoundary() {
    for (HalfEdge& r : halfEdges) {
        if (r.pair) continue;
        halfEdges.push_back(HalfEdge());
        HalfEdge* b = &halfEdges.back();
        b->vert = r.prev->vert;
        r.vert->edge.push_back(b);
        r.pair = b;
        b->pair = &r;
        r.onCut = b->onCut = true;
        r.vert->onCut = b->vert->onCut = true;

        for (HalfEdge* e = r.next->pair; e; e = e->next->pair) {
            if (!e->face) {
                b->prev = e;
                e->next = b;
                break;
            }
        }
        for (HalfEdge* e = r.prev->pair; e; e = e->prev->pair) {
            if (!e->face) {
                b->next = e;
                e->prev = b;
                break;
            }
        }
    }
    checkTopology();
}

void Polyhedron::checkTopology() {
    for (Face& f : faces)
        if (!f.edge) consoleLine("i->edge == NULL\n");
    for (HalfEdge& h : halfEdges) {
        if (!h.pair) consoleLine("i->pair == NULL\n");
        if (!h.prev) consoleLine("i->prev == NULL\n");
        if (!h.next) consoleLine("i->next == NULL\n");
        if (!h.vert) consoleLine("i->vert == NULL\n");
        if (!h.face && !h.onCut) consoleLine("i->face == NULL\n");
    }
    for (Vertex& v : vertices)
        if (v.edge.empty()) consoleLine("i->edge.empty\n");
    for (auto it = perimeter.begin(); it != perimeter.end(); ++it) {
        auto nx = std::next(it);
        if (nx == perimeter.end()) nx = perimeter.begin();
        // A missing link has been named above; it is not followed.
        if (!(*nx)->prev || (*it)->vert != (*nx)->prev->vert) consoleLine("error: perimeter not connected\n");
    }
}

int Polyhedron::load(const char* path) {
    int r = readOBJ(path);
    if (r != 0) return r;
    try {
        pairHalfEdges();
        floodFirstCut(&faces.front());
        triangulateFaces();
        updateGeometry();
        computeOffsets();
        numberElements();
        computeCutDistances();
    } catch (const std::bad_alloc&) {
        sayOutOfMemory((double)vertices.size(), (double)faces.size());
        return -1;
    }
    return 0;
}
