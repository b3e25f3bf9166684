/*
 * Times two sets of steps against each other and prints how their durations compare. compare warms
 * both sides up, has run_block time them in alternating blocks, reduces each repetition to one
 * number per side and passes the ratios to spread_of. print_exchange_figure wraps this for a
 * single client and ends in print_row or print_failed. The CPU functions stand apart from that
 * path and change the affinity of whole processes, so they belong before the measuring starts.
 */
#include "bench/support/compare.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <dirent.h>
#include <sched.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <thread>

namespace kivbench {

namespace {

using Clock = std::chrono::steady_clock;

// Runs each client's step n times, the clients at once; the duration of
// every sample in microseconds. False when a step failed.
bool run_block(std::vector<Step> &steps, int n, std::vector<double> &out) {
  const size_t clients = steps.size();
  std::vector<std::vector<double>> times(clients);
  // Each client writes only its own slot, so the threads need no lock. The element is char because
  // vector<bool> packs neighbours into shared bytes, which concurrent writes would race on.
  std::vector<char> ok(clients, 1);
  auto run = [&](size_t c) {
    times[c].reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
      auto t0 = Clock::now();
      if (!steps[c]()) {
        ok[c] = 0;
        return;
      }
      times[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  };
  if (clients == 1) {
    run(0);
  } else {
    // No client starts timing until every thread has arrived, so thread start-up stays out of the
    // samples and the first ones already run beside the other clients.
    std::barrier start{std::ptrdiff_t(clients)};
    std::vector<std::thread> threads;
    for (size_t c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        start.arrive_and_wait();
        run(c);
      });
    for (auto &t : threads) t.join();
  }
  // A client that fails stops alone while the others finish their n samples. On false, out may
  // already hold the samples of lower-numbered clients, so the caller must discard it.
  for (size_t c = 0; c < clients; ++c) {
    if (!ok[c]) return false;
    out.insert(out.end(), times[c].begin(), times[c].end());
  }
  return true;
}

double statistic_of(const std::vector<double> &v, Statistic s) {
  if (v.empty()) return 0;
  if (s == Statistic::mean) return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  return percentile(v, 0.5);
}

std::string fixed(double v, int decimals) {
  char b[64];
  snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// Keeps about three significant digits: 123.4 gets 0 decimals, 12.34 gets 1, 1.234 gets 2 and
// 0.1234 gets 3.
int decimals_for(double v) {
  v = std::fabs(v);
  return v >= 100 ? 0 : v >= 10 ? 1 : v >= 1 ? 2 : 3;
}

} // namespace

Plan Plan::from_environment(int full_per_block, int brief_per_block) {
  Plan p;
  const char *brief = std::getenv("KIV_BENCH_BRIEF");
  // Unset, empty and exactly "0" mean a full run; any other text makes it brief.
  p.brief = brief && std::strcmp(brief, "0") != 0 && *brief;
  p.per_block = p.brief ? brief_per_block : full_per_block;
  return p;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Between the two nearest ranks, in proportion: the p90 of 8 samples lies
  // between the 7th and the 8th, not at the 7th.
  const double at = std::clamp(p, 0.0, 1.0) * double(v.size() - 1);
  // For 8 samples and p = 0.9, at is 0.9 * 7 = 6.3, so the result lies 0.3 of the way from v[6] to
  // v[7]. With p = 1 or a single sample there is no upper neighbour, and the last value is
  // returned.
  const size_t below = size_t(at);
  if (below + 1 >= v.size()) return v.back();
  return v[below] + (at - double(below)) * (v[below + 1] - v[below]);
}

Spread spread_of(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {percentile(v, 0.5), v.front(), v.back()};
}

std::optional<Comparison> compare(const Plan &plan, int clients, Statistic statistic, const StepMaker &product,
                                  const StepMaker &baseline, std::string &why) {
  std::vector<Step> sides[2];
  for (int c = 0; c < clients; ++c) {
    sides[0].push_back(product(c));
    sides[1].push_back(baseline(c));
  }
  const char *names[2] = {"product", "baseline"};
  std::vector<double> scratch;
  // Warm-up: both sides in turn for at least plan.warm_up.
  const auto warm_until = Clock::now() + plan.warm_up;
  // The clock is read only between blocks, so a block once begun runs to its end. A warm-up block
  // is a quarter of a measured one but at least 1 sample: 20 gives 5, 1 gives 1.
  for (int side = 0; Clock::now() < warm_until; side ^= 1) {
    scratch.clear();
    if (!run_block(sides[side], std::max(1, plan.per_block / 4), scratch)) {
      why = std::string("a ") + names[side] + " step failed while warming up";
      return std::nullopt;
    }
  }
  std::vector<double> ratios, product_stat, baseline_stat;
  for (int rep = 0; rep < plan.repetitions; ++rep) {
    // Samples are pooled over all blocks and clients of the repetition before the statistic is
    // taken: 20 blocks of 4 with one client give 80 samples a side and one ratio.
    std::vector<double> samples[2];
    for (int block = 0; block < plan.blocks; ++block) {
      // The side that goes first alternates from block to block.
      for (int k = 0; k < 2; ++k) {
        const int side = (block + k) % 2;
        if (!run_block(sides[side], plan.per_block, samples[side])) {
          why = std::string("a ") + names[side] + " step failed";
          return std::nullopt;
        }
      }
    }
    const double p = statistic_of(samples[0], statistic), b = statistic_of(samples[1], statistic);
    product_stat.push_back(p);
    baseline_stat.push_back(b);
    ratios.push_back(b > 0 ? p / b : 0);
  }
  return Comparison{spread_of(ratios), spread_of(product_stat), spread_of(baseline_stat)};
}

bool run_on_cpus(int pid, const std::vector<int> &cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cpus.empty()) {
    for (int c = 0, n = int(std::thread::hardware_concurrency()); c < n; ++c) CPU_SET(c, &set);
  } else {
    for (int c : cpus) CPU_SET(c, &set);
  }
  std::vector<pid_t> tids;
  // sched_setaffinity moves a single thread, so each thread listed under the process's task
  // directory is set in turn. Threads created later inherit the mask of the one that starts them.
  const std::string tasks = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
  if (DIR *dir = opendir(tasks.c_str())) {
    while (dirent *e = readdir(dir))
      if (e->d_name[0] != '.') tids.push_back(pid_t(std::atoi(e->d_name)));
    closedir(dir);
  }
  bool ok = !tids.empty();
  // The call stands before "&& ok" so that the remaining threads are still moved after one has
  // failed.
  for (pid_t tid : tids) ok = sched_setaffinity(tid, sizeof set, &set) == 0 && ok;
  return ok;
}

int current_cpu() { return sched_getcpu(); }

bool share_cpu_with_peers() {
  // Read once, before anything moves, so this process and its peers all get the same CPU.
  const std::vector<int> cpu{current_cpu()};
  bool ok = run_on_cpus(0, cpu);
  const char *peers = std::getenv("KIV_BENCH_PEERS");
  // strtol skips leading blanks and leaves end behind the number, so "12 34" yields 12, then 34.
  // Text without a number leaves end at p and ends the loop.
  for (const char *p = peers ? peers : ""; *p;) {
    char *end = nullptr;
    const long pid = std::strtol(p, &end, 10);
    if (end == p) break;
    // A pid of 0 would make run_on_cpus act on this process, so only positive ones are passed on.
    ok = pid > 0 && run_on_cpus(int(pid), cpu) && ok;
    p = end;
  }
  return ok;
}

bool wanted(const std::string &figure) {
  const char *only = std::getenv("KIV_BENCH_ONLY");
  return !only || !*only || figure.find(only) != std::string::npos;
}

void print_row(const Row &row) {
  const int d = decimals_for(row.value.median);
  std::string verdict = "-";
  std::string goal = "-";
  if (row.goal) {
    // The unrounded median decides: 1.004 against a goal of 1 prints as 1.00x and is still NOT
    // MET.
    verdict = row.value.median <= *row.goal ? "met" : "NOT MET";
    goal = "<= " + fixed(*row.goal, decimals_for(*row.goal)) + (row.unit == "x" ? "x" : " " + row.unit);
  }
  const std::string value = fixed(row.value.median, d) + (row.unit == "x" ? "x" : " " + row.unit);
  const std::string range = "[" + fixed(row.value.min, d) + " - " + fixed(row.value.max, d) + "]";
  printf("@row\t%s\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(), value.c_str(), range.c_str(), goal.c_str(),
         verdict.c_str(), row.note.c_str());
  printf("  %s: %s %s (goal %s: %s) - %s\n", row.figure.c_str(), value.c_str(), range.c_str(), goal.c_str(),
         verdict.c_str(), row.note.c_str());
  fflush(stdout);
}

void print_failed(const std::string &figure, const std::string &why) {
  printf("@row\t%s\tfailed\t-\t-\tFAILED\t%s\n", figure.c_str(), why.c_str());
  printf("  %s: FAILED: %s\n", figure.c_str(), why.c_str());
  fflush(stdout);
}

bool print_exchange_figure(const std::string &figure, const Step &product, const Step &bare, int exchanges,
                           std::optional<double> goal) {
  // A figure passed over counts as success, so it does not turn the caller's result into a
  // failure.
  if (!wanted(figure)) return true;
  Plan plan = Plan::from_environment(4, 1);
  plan.blocks = 10;
  if (exchanges > 500) { // a sample of its own takes a second or more
    plan.per_block = 1;
    plan.blocks = 4;
  }
  std::string why;
  auto c = compare(
      plan, 1, Statistic::p50, [&](int) { return product; }, [&](int) { return bare; }, why);
  if (!c) {
    print_failed(figure, why.empty() ? "a request was refused" : why);
    return false;
  }
  char note[128];
  snprintf(note, sizeof note, "%.2f ms beside %d bare exchanges %.2f ms", c->product_us.median / 1000, exchanges,
           c->baseline_us.median / 1000);
  print_row({figure, c->ratio, "x", goal, note});
  return true;
}

} // namespace kivbench
