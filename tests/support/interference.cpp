/*
 * Produces random step lists from a seed, writes them as text and reads them back, and cuts a
 * failing list down to a short one. A step holds an index into the caller's table, so a list only
 * makes sense with the table it was made from. RunsFromEnvironment supplies the seeds for
 * Generate; a list that fails can go through Shrink and then Describe, whose text Parse accepts.
 */
#include "tests/support/interference.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace kivtest::interference {

StepList Generate(const std::vector<StepKind> &table, uint64_t seed, size_t length) {
  uint64_t total = 0;
  for (const StepKind &k : table) total += k.weight;
  StepList steps;
  // Without any weight there is nothing to draw, and the modulo below would divide by zero.
  if (total == 0) return steps;
  std::mt19937_64 draw(seed);
  for (size_t i = 0; i < length; ++i) {
    // Walks the weights: with 3 and 1, picks 0 to 2 give kind 0 and pick 3 gives kind 1. A kind of
    // weight 0 is never drawn.
    uint64_t pick = draw() % total;
    size_t kind = 0;
    while (pick >= table[kind].weight) pick -= table[kind++].weight;
    // Two draws per step, so a longer list from the same seed begins with the same steps.
    steps.push_back({kind, draw()});
  }
  return steps;
}

Step Named(const std::vector<StepKind> &table, const std::string &name, uint64_t arg) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return {i, arg};
  throw std::invalid_argument("no step kind \"" + name + "\"");
}

std::string Describe(const std::vector<StepKind> &table, const StepList &steps) {
  std::string out;
  for (const Step &s : steps) {
    char arg[24];
    std::snprintf(arg, sizeof arg, "#%llx", static_cast<unsigned long long>(s.arg));
    if (!out.empty()) out += ", ";
    out += (s.kind < table.size() ? table[s.kind].name : "?" + std::to_string(s.kind)) + arg;
  }
  return out;
}

// Reads "a#1f, b" as a with argument 0x1f and b with 0. Empty items are skipped; an unknown name
// throws from Named.
StepList Parse(const std::vector<StepKind> &table, const std::string &text) {
  StepList steps;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t first = item.find_first_not_of(' '), last = item.find_last_not_of(' ');
    if (first == std::string::npos) continue;
    item = item.substr(first, last - first + 1);
    const size_t hash = item.find('#');
    uint64_t arg = 0;
    if (hash != std::string::npos) {
      const std::string digits = item.substr(hash + 1);
      char *stop = nullptr;
      arg = std::strtoull(digits.c_str(), &stop, 16);
      if (digits.empty() || *stop != '\0') throw std::invalid_argument("bad argument in \"" + item + "\"");
    }
    steps.push_back(Named(table, item.substr(0, hash), arg));
  }
  return steps;
}

namespace {

// The number a variable holds, or fallback when it is not set.
uint64_t NumberFromEnvironment(const char *name, uint64_t fallback) {
  const char *text = std::getenv(name);
  if (!text || !*text) return fallback;
  char *stop = nullptr;
  // Base 0 takes decimal, 0x hexadecimal and, with a leading 0, octal: "010" is 8.
  const uint64_t value = std::strtoull(text, &stop, 0);
  if (*stop != '\0') throw std::invalid_argument(std::string(name) + ": \"" + text + "\" is not a number");
  return value;
}

} // namespace

std::vector<Run> RunsFromEnvironment(size_t default_runs) {
  std::random_device device;
  const uint64_t drawn = (uint64_t(device()) << 32) ^ device();
  const uint64_t first = NumberFromEnvironment("KIV_INTERFERENCE_SEED", drawn);
  const uint64_t count = NumberFromEnvironment("KIV_INTERFERENCE_RUNS", default_runs);
  // Printed so that a run with a drawn seed can be repeated.
  std::fprintf(stderr, "interference: %llu runs from seed %llu (0x%llx)\n", static_cast<unsigned long long>(count),
               static_cast<unsigned long long>(first), static_cast<unsigned long long>(first));
  std::vector<Run> runs;
  // Seeds are consecutive: run 3 from seed 100 uses 103, and can be repeated alone as one run from
  // seed 103.
  for (uint64_t i = 0; i < count; ++i) runs.push_back({size_t(i), first + i});
  return runs;
}

// Takes for granted that failing does fail and never checks it. Since best is replaced only by a
// list that failed, running out of tries still returns a failing one. fails may be called with an
// empty list.
StepList Shrink(const StepList &failing, const std::function<bool(const StepList &)> &fails, size_t max_tries) {
  StepList best = failing;
  size_t tries = 0;
  // Chunks of half the list, then of ever smaller size down to one step:
  // a chunk whose removal still fails goes for good, and the same size is
  // tried again over what is left.
  size_t chunk = best.size() / 2;
  if (chunk == 0) chunk = 1;
  while (!best.empty() && tries < max_tries) {
    bool removed = false;
    for (size_t from = 0; from < best.size() && tries < max_tries;) {
      StepList without = best;
      const size_t to = std::min(best.size(), from + chunk);
      without.erase(without.begin() + std::ptrdiff_t(from), without.begin() + std::ptrdiff_t(to));
      ++tries;
      if (fails(without)) {
        // from stays put, because the steps after the removed chunk have moved into its place.
        best = std::move(without);
        removed = true;
      } else {
        from += chunk;
      }
    }
    // A whole pass over single steps removed nothing, so no one step can be spared.
    if (chunk == 1 && !removed) break;
    // Halves only after a pass without success: 5, 2, 1.
    if (!removed) chunk = std::max<size_t>(1, chunk / 2);
    else chunk = std::min(chunk, std::max<size_t>(1, best.size() / 2));
  }
  return best;
}

} // namespace kivtest::interference
