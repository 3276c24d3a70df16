// What every benchmark program hands to the report scripts/bench prints at its end: one row per
// measurement with its same-run baseline and goal. A row is printed on stdout and, when
// LUP_BENCH_REPORT names a file, appended to it as tab-separated fields. Also a console reporter
// that keeps each benchmark's time per iteration (the median with --benchmark_repetitions).
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace lup::bench {

struct Row {
    std::string measurement; // what is measured against what, in words
    double measured = 0;     // the measurement
    double baseline = 0;     // its baseline from the same run
    std::string unit;        // of both, e.g. "ms", "ms cpu", "KiB"
    double goal = 0;         // the ratio may be at most this; 0: no goal, for information
    std::string note;        // how the figures were taken (medians, number of runs)
};

// Prints the row and appends it to $LUP_BENCH_REPORT. Tabs and line breaks in texts become blanks.
inline void report(const Row& row) {
    const double ratio = row.baseline > 0 ? row.measured / row.baseline : 0;
    const bool met = row.goal <= 0 || (ratio > 0 && ratio <= row.goal);
    std::printf("report: %s = %.3f (%.3f %s / %.3f %s)", row.measurement.c_str(), ratio, row.measured,
                row.unit.c_str(), row.baseline, row.unit.c_str());
    if (row.goal > 0) std::printf("; goal at most %.2f: %s", row.goal, met ? "met" : "NOT met");
    if (!row.note.empty()) std::printf(" [%s]", row.note.c_str());
    std::printf("\n");
    std::fflush(stdout);

    const char* path = std::getenv("LUP_BENCH_REPORT");
    if (!path || !*path) return;
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    auto clean = [](std::string text) {
        for (char& c : text)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return text;
    };
    std::fprintf(file, "%s\t%.6g\t%.6g\t%s\t%.6g\t%s\n", clean(row.measurement).c_str(), row.measured, row.baseline,
                 clean(row.unit).c_str(), row.goal, clean(row.note).c_str());
    std::fclose(file);
}

// Passes everything to the console and keeps the time per iteration (real and CPU, in the
// benchmark's unit) of each benchmark by its full name ("BM_X/10000/min_time:2.000"); with
// repetitions the median of them.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0, cpu = 0;
        bool median = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            Times& times = m_times[run.run_name.str()];
            if (median || (run.run_type == Run::RT_Iteration && !times.median))
                times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The times of the benchmark whose full name is name; all zero when it did not run.
    Times times(const std::string& name) const {
        const auto it = m_times.find(name);
        return it == m_times.end() ? Times{} : it->second;
    }

    // A row of CPU time per iteration against the baseline's; the real times go into the note, as
    // the figure to judge on a shared machine is the CPU time. Nothing when either did not run.
    // scale multiplies the measured times (to compare per item across sizes).
    void reportCpu(const std::string& measurement, const std::string& measured, const std::string& baseline,
                   double goal, double scale = 1, const std::string& unit = "ms cpu") const {
        const Times m = times(measured), b = times(baseline);
        if (m.cpu <= 0 || b.cpu <= 0) {
            std::printf("report: %s: not measured\n", measurement.c_str());
            return;
        }
        char note[160];
        std::snprintf(note, sizeof note, "%s; real time ratio %.2f", m.median && b.median ? "medians" : "one run",
                      b.real > 0 ? m.real * scale / b.real : 0.0);
        report({measurement, m.cpu * scale, b.cpu, unit, goal, note});
    }

private:
    std::map<std::string, Times> m_times;
};

} // namespace lup::bench
