// The measuring rules every benchmark of bench/ follows, in one place:
// a warm-up of at least half a second; the product and its baseline run in
// alternating blocks within one run, so both see the same machine; every
// sample checks what it got (a failed or refused request ends the run, it
// is never a sample); at least five repetitions, each giving one ratio, of
// which the median, the minimum and the maximum are printed.
//
// Each figure ends as one "@row" line that bench/run-all.sh gathers into
// its table.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivbench {

// How much a benchmark measures. KIV_BENCH_BRIEF=1 (CI) takes fewer samples
// per block; the warm-up and the repetitions stay.
struct Plan {
  bool brief = false;
  int repetitions = 5;
  // Per side and repetition, the two sides alternating: short blocks, so a
  // change in the machine's load between them falls on both sides alike.
  int blocks = 20;
  int per_block = 0;  // samples per block and client
  std::chrono::milliseconds warm_up{500};
  // per_block is full_per_block, or brief_per_block in a brief run.
  static Plan from_environment(int full_per_block, int brief_per_block);
};

// One sample: a round trip or a whole step. false when it failed or its
// answer was refused; the run then ends with the step's own message.
using Step = std::function<bool()>;
// The step client number i (0 to clients - 1) runs; made once, before the
// run, on the calling thread.
using StepMaker = std::function<Step(int client)>;

struct Spread {
  double median = 0, min = 0, max = 0;
};
Spread spread_of(std::vector<double> values);
// The value at fraction p (0-1) of the sorted values, between the two
// nearest ranks in proportion; 0 when empty.
double percentile(std::vector<double> values, double p);

// What a repetition sets against each other: the median sample (p50) or
// the mean (the time per object of a walk).
enum class Statistic { p50, mean };

struct Comparison {
  Spread ratio;              // product / baseline, one per repetition
  Spread product_us, baseline_us;
};

// Runs the product and the baseline by plan, each sample on `clients`
// threads at once, and compares them repetition by repetition. nullopt
// (with why) when a step failed.
std::optional<Comparison> compare(const Plan &plan, int clients, Statistic statistic, const StepMaker &product,
                                  const StepMaker &baseline, std::string &why);

// Runs every thread of process pid (0: this one), and the threads they
// start later, on the CPUs given (all of this machine's when empty). A
// single client and its peers on one CPU hand each round trip over
// without waking another CPU, so the figure shows the software's own cost
// rather than where the scheduler happened to place each side. False when
// a thread could not be moved.
bool run_on_cpus(int pid, const std::vector<int> &cpus);
// The CPU the calling thread runs on now.
int current_cpu();
// Runs this process and the processes KIV_BENCH_PEERS names (pids, space
// apart: the servers a run.sh started) on the CPU this thread runs on now,
// so a single client's round trip through them pays no wake-up of an idle
// CPU; what they start later inherits it. False when one could not be moved.
bool share_cpu_with_peers();

// Whether a figure is to be measured: KIV_BENCH_ONLY, when set, names a
// part of the figures to run (the others are passed over).
bool wanted(const std::string &figure);

// One figure of the table: its value's spread in `unit`, and the goal the
// median must not pass (none: reported only).
struct Row {
  std::string figure;
  Spread value;
  std::string unit;              // "x" for a ratio, "s", "ms", "/s"
  std::optional<double> goal;    // the median must be at or below it
  std::string note;              // the baseline, in words and numbers
};
// Prints the row for bench/run-all.sh and a line for people.
void print_row(const Row &row);
// A figure that could not be measured: its row says so (never a pass).
void print_failed(const std::string &figure, const std::string &why);

// A client operation beside as many bare exchanges as it sends (one
// client, p50, short blocks: a sample is tens of exchanges); prints its
// row with the goal given, or the failure. False when it could not be
// measured.
bool print_exchange_figure(const std::string &figure, const Step &product, const Step &bare, int exchanges,
                           std::optional<double> goal = std::nullopt);

} // namespace kivbench
