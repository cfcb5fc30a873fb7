// Times the program's Develop, idle and crease-pattern sequences on
// generated models (spheres, open caps, tori, capsules) and on the example
// models, headless, and measures what the user gets: idle steps to
// convergence, the efficiency then, and crease lines that cross.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_layout.h"
#include "bench_models.h"
#include "bench_stages.h"
#include "bench_table.h"

namespace {

// Holds what the command line asked for. Each field keeps its default unless parseOptions sees the
// matching flag, and a repeated flag overwrites the earlier value.
struct Options {
    std::vector<std::string> models;  // empty: the default models
    int repeat = 5;
    bool quick = false;
    std::string csvPath;
};

void usage(FILE* out) {
    fprintf(out,
            "usage: plicatrope_bench [--models NAME,...] [--repeat N] [--quick] [--csv FILE]\n"
            "  --models   models to run (default: sphere1-4, grid1-4, torus5, capsule5 and every example);\n"
            "             sphere0-sphere6, grid1-grid6, torus1-torus6 and capsule1-capsule6 name\n"
            "             generated models of other sizes (level L: about 20 * 4^L faces)\n"
            "  --repeat   runs of a stage shorter than 50 ms, whose median is shown (default 5)\n"
            "  --quick    leave out the generated models of about 5,120 faces and more\n"
            "             (sphere4, grid4, torus5, capsule5)\n"
            "  --csv      also write the rows as CSV to FILE\n");
}

// Drops empty pieces, so "a,,b," gives {"a","b"} and "," gives an empty list, which parseOptions
// rejects. The loop runs while start <= size so that the piece after the last comma is still
// reached.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// Returns 0 to run, 1 after --help, 2 on a usage error (said on stderr).
int parseOptions(int argc, char** argv, Options& options) {
    // A flag that takes a value consumes the next argument through ++i. When such a flag is the
    // last argument, hasValue is false and the flag falls through to the error branch.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 1;
        } else if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--models" && hasValue) {
            options.models = splitList(argv[++i]);
            if (options.models.empty()) {
                fprintf(stderr, "--models needs at least one model name\n");
                return 2;
            }
        } else if (arg == "--repeat" && hasValue) {
            char* end = nullptr;
            long n = strtol(argv[++i], &end, 10);
            // Rejects an empty argument, any characters strtol left unread ("5x"), and values
            // outside 1 to 1000. "0" parses fully but still fails n < 1.
            if (!*argv[i] || *end || n < 1 || n > 1000) {
                fprintf(stderr, "--repeat needs a whole number from 1 to 1000, not \"%s\"\n", argv[i]);
                return 2;
            }
            options.repeat = (int)n;
        } else if (arg == "--csv" && hasValue) {
            options.csvPath = argv[++i];
        } else {
            // Reached both for unknown words and for a value-taking flag given last; only the
            // message tells these two cases apart.
            bool takesValue = arg == "--models" || arg == "--repeat" || arg == "--csv";
            fprintf(stderr, "%s: %s\n", arg.c_str(), takesValue ? "needs a value" : "unknown option");
            usage(stderr);
            return 2;
        }
    }
    return 0;
}

// The models to run, in the order asked; false when a name is unknown.
bool selectModels(const Options& options, std::vector<BenchModel>& selected) {
    // Names asked for are matched against these first. findModel then tries them as generated
    // names of other levels.
    std::vector<BenchModel> known = defaultModels(PLICATROPE_EXAMPLES_DIR);
    if (options.models.empty()) {
        selected = known;
    } else {
        for (const std::string& name : options.models) {
            BenchModel m;
            if (!findModel(name, known, m)) {
                fprintf(stderr, "unknown model \"%s\"; known:", name.c_str());
                for (const BenchModel& k : known) fprintf(stderr, " %s", k.name.c_str());
                fprintf(stderr, " (and sphere0-sphere6, grid1-grid6, torus1-torus6, capsule1-capsule6)\n");
                return false;
            }
            selected.push_back(m);
        }
    }
    // Filters after selection, so a generated model of level 4 or more is dropped even when
    // --models names it.
    if (options.quick) {
        std::vector<BenchModel> kept;
        for (const BenchModel& m : selected)
            if (!m.largest) kept.push_back(m);
        selected.swap(kept);
    }
    return true;
}

// A scratch directory for the generated models and the DXF files, removed
// with its contents at the end.
class ScratchDir {
public:
    // mkdtemp rewrites the XXXXXX in place, so the pattern is copied into a writable
    // NUL-terminated buffer. On failure path_ stays empty, and main checks for that before use.
    ScratchDir() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plicatrope-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    // Only files registered through own are unlinked. If anything else is left inside, rmdir fails
    // and the directory remains.
    ~ScratchDir() {
        for (const std::string& f : files_) unlink(f.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void own(const std::string& file) { files_.push_back(file); }

private:
    std::string path_;
    std::vector<std::string> files_;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int parsed = parseOptions(argc, argv, options);
    // parseOptions gives 1 after --help, which exits with status 0; a usage error exits with 2.
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    std::vector<BenchModel> models;
    if (!selectModels(options, models)) return 2;
    // Happens when --quick removes every selected model.
    if (models.empty()) {
        fprintf(stderr, "no model to run\n");
        return 2;
    }

    ScratchDir scratch;
    if (scratch.path().empty()) {
        // mkdtemp sets errno on failure, and nothing in between changes it.
        fprintf(stderr, "cannot make a scratch directory: %s\n", strerror(errno));
        return 1;
    }
    CsvFile csv;
    // Without --csv the file stays unopened, and finish is not called at the end.
    if (!options.csvPath.empty() && !csv.open(options.csvPath)) return 1;

    // Fully buffered, so that the time a step spends printing does not depend
    // on whether the table goes to a terminal.
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

    // The name column is at least 5 characters wide and grows to fit the longest model name.
    size_t nameWidth = 5;
    for (const BenchModel& m : models) nameWidth = std::max(nameWidth, m.name.size());
    BenchTable table(stdout, (int)nameWidth);
    table.printHeader();

    BenchSettings settings;
    settings.repeat = options.repeat;
    settings.scratchDir = scratch.path();
    std::vector<std::string> mismatches;
    std::vector<LayoutFigures> layouts;
    int checked = 0;
    for (BenchModel& m : models) {
        // writeModelFile sets m.path for generated models, which is why the loop takes m by
        // reference. Example files are not registered for removal because they live outside the
        // scratch directory.
        if (!writeModelFile(m, scratch.path())) return 1;
        if (m.source != ModelSource::Example) scratch.own(m.path);
        // The DXF stage writes to the same scratchDir/name.dxf path that benchModel builds, so the
        // file is registered before it exists.
        scratch.own(scratch.path() + "/" + m.name + ".dxf");
        // Each row is printed and written to CSV as soon as benchModel emits it.
        DevelopCheck check = benchModel(m, settings, [&](const BenchRow& row) {
            table.print(row);
            csv.write(row);
        });
        layouts.push_back(measureLayout(m));
        csv.writeLayout(m.name, layouts.back());
        // A model that did not develop counts in neither number of the summary.
        if (!check.done) continue;
        ++checked;
        if (!check.equal) mismatches.push_back(m.name + ": " + check.note);
    }

    table.printLayoutHeader();
    // layouts has one entry per model, in the same order, because each completed pass of the loop
    // pushes exactly one.
    for (size_t i = 0; i < models.size(); ++i) table.printLayout(models[i].name, layouts[i]);

    printf("\nDevelop stages against developFirst: same tuck widths on %d of %d developed models\n",
           checked - (int)mismatches.size(), checked);
    for (const std::string& line : mismatches) printf("  %s\n", line.c_str());
    fflush(stdout);
    if (!options.csvPath.empty() && !csv.finish()) return 1;
    // Any tuck-width mismatch makes the exit status 1.
    return mismatches.empty() ? 0 : 1;
}
