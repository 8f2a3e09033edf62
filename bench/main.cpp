// The micro-benchmarks' main: Google Benchmark's console report with a context of its own. Debian
// builds the library without NDEBUG, so the library's context would warn "Library was built as
// DEBUG" on every run; its timing loop is inline in these sources, built as `make` builds the
// program, so that build type doesn't reach the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iomanip>
#include <ostream>

namespace {

class Report : public benchmark::ConsoleReporter {
 public:
  explicit Report(OutputOptions options) : ConsoleReporter(options) {}

  bool ReportContext(const Context& context) override {
    name_field_width_ = context.name_field_width;
    printed_header_ = false;
    prev_counters_.clear();
    const benchmark::CPUInfo& cpu = context.cpu_info;
    std::ostream& out = GetErrorStream();
    out << "micro-benchmarks on " << cpu.num_cpus << " processors at "
        << static_cast<long>(cpu.cycles_per_second / 1e6) << " MHz";
    if (!cpu.load_avg.empty())
      out << ", load average " << std::fixed << std::setprecision(2) << cpu.load_avg[0];
    out << "\n";
    if (cpu.scaling == benchmark::CPUInfo::ENABLED) {
      out << "the processor's frequency scaling is on: the times may vary from run to run\n";
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Report report(::isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                             : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  return 0;
}
