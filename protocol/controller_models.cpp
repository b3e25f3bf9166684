/*
 * Maps controller type codes to model names through one constant table, searched by bisection. The
 * search depends on the rows being in ascending type order, which is checked at compile time, so a
 * misplaced new row stops the build.
 */
#include "protocol/controller_models.h"

#include <algorithm>
#include <iterator>

namespace proto {

namespace {

// clang-format off
constexpr ControllerModel kModels[] = {
    {1, "KIV Gen1 PCI"}, {8, "KIV Gen2 PCI"}, {16, "KIV PCI-3016"},
    {17, "KIV PCI-3017"}, {18, "KIV PCI-3018"}, {19, "KIV PCI-3019"},
    {20, "KIV PCI-3020"}, {21, "KIV PCI-3021"}, {22, "KIV PCI-3022"},
    {23, "KIV PCI-3023"}, {24, "KIV PCI-3024"}, {25, "KIV PCI-3025"},
    {26, "KIV PCI-3026"}, {27, "KIV PCI-3027"}, {80, "KIV Bridge-80"},
    {96, "KIV Ext-4096"}, {97, "KIV Ext-4097"}, {98, "KIV Ext-4098"},
    {99, "KIV Ext-4099"}, {100, "KIV Ext-4100"}, {101, "KIV Ext-4101"},
    {102, "KIV Ext-4102"}, {103, "KIV Ext-4103"}, {104, "KIV Ext-4104"},
    {105, "KIV Ext-4105"}, {106, "KIV Ext-4106"}, {107, "KIV Ext-4107"},
    {108, "KIV Ext-4108"}, {109, "KIV Ext-4109"}, {129, "KIV HBA-5129"},
    {130, "KIV HBA-5130"}, {131, "KIV HBA-5131"}, {132, "KIV HBA-5132"},
    {133, "KIV HBA-5133"}, {134, "KIV HBA-5134"}, {136, "KIV HBA-5136"},
    {137, "KIV HBA-5137"}, {138, "KIV HBA-5138"}, {139, "KIV HBA-5139"},
    {140, "KIV HBA-5140"}, {144, "KIV HBA-5144"}, {145, "KIV HBA-5145"},
    {146, "KIV HBA-5146"}, {147, "KIV HBA-5147"}, {148, "KIV HBA-5148"},
    {149, "KIV HBA-5149"}, {150, "KIV HBA-5150"}, {151, "KIV HBA-5151"},
    {152, "KIV HBA-5152"}, {154, "KIV HBA-5154"}, {155, "KIV HBA-5155"},
    {156, "KIV HBA-5156"}, {160, "KIV HBA-5160"}, {161, "KIV HBA-5161"},
    {162, "KIV HBA-5162"}, {163, "KIV HBA-5163"}, {164, "KIV HBA-5164"},
    {165, "KIV HBA-5165"}, {166, "KIV HBA-5166"}, {167, "KIV HBA-5167"},
    {168, "KIV HBA-5168"}, {169, "KIV HBA-5169"}, {176, "KIV HBA-5176"},
    {177, "KIV HBA-5177"}, {178, "KIV HBA-5178"}, {179, "KIV HBA-5179"},
    {180, "KIV HBA-5180"}, {181, "KIV HBA-5181"}, {182, "KIV HBA-5182"},
    {183, "KIV HBA-5183"}, {184, "KIV HBA-5184"}, {185, "KIV HBA-5185"},
    {186, "KIV HBA-5186"}, {192, "KIV HBA-5192"}, {193, "KIV HBA-5193"},
    {194, "KIV HBA-5194"}, {195, "KIV HBA-5195"},
};
// clang-format on
static_assert(std::size(kModels) == 77);

// Gaps between codes are fine (109 is followed by 129), but an equal or smaller code fails, which
// also rules out duplicates. The test of i skips the first row, which has no predecessor.
constexpr bool rows_fit_and_ascend() {
  for (size_t i = 0; i < std::size(kModels); ++i) {
    if (kModels[i].name.size() > kModelNameWidth) return false;
    if (i && kModels[i - 1].type >= kModels[i].type) return false;
  }
  return true;
}
static_assert(rows_fit_and_ascend());

} // namespace

// The span views the static table, so it stays valid for the whole run and needs no freeing.
std::span<const ControllerModel> controller_models() { return kModels; }

std::optional<std::string_view> controller_model_name(uint32_t type) {
  // Finds the first row whose type is not below the one asked for. The comparison is done in 32
  // bits, so 257 is not mistaken for 1.
  auto it = std::lower_bound(std::begin(kModels), std::end(kModels), type,
                             [](const ControllerModel &m, uint32_t t) { return m.type < t; });
  // The end test must come first, since a type above 195 leaves no row to read. For a gap such as
  // 135 the search stops at the row for 136, and the inequality yields nullopt.
  if (it == std::end(kModels) || it->type != type) return std::nullopt;
  return it->name;
}

} // namespace proto
