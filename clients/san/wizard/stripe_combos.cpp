/*
 * Keeps a stripe-size box and a cache-line box in step with the shared controller description. The
 * boxes are filled first, then given a stripe index, and later follow the user's choice. Both of
 * those later steps store CurrentStripeSize and rebuild the cache-line box from it.
 */
#include "clients/san/wizard/stripe_combos.h"

#include <QComboBox>

#include "clients/san/link/controller_description.h"

namespace san {
namespace {

QString Kb(int kb) { return QString("%1 KB").arg(kb); }

// The cache-line box holds one size, the stripe size, and cannot change.
void CacheLineOf(QComboBox &cache_line, uint32_t kb) {
  cache_line.clear();
  cache_line.addItem(Kb(int(kb)));
  cache_line.setCurrentIndex(0);
  cache_line.setEnabled(false);
}

} // namespace

void FillStripeCacheCombos(QComboBox &stripe, QComboBox &cache_line) {
  stripe.clear();
  cache_line.clear();
  stripe.setEnabled(false);
  cache_line.setEnabled(false);
  const ControllerDescription &d = TheControllerDescription();
  // Box row i is table entry i, so the other functions can use a box index as a table index. The
  // second bound stops a count larger than the table.
  for (int i = 0; i < d.StripeSizeCount && i < int(d.StripeSizeTable.size()); ++i)
    stripe.addItem(Kb(d.StripeSizeTable[size_t(i)]));
  cache_line.addItem(Kb(8));
  cache_line.addItem(Kb(64));
}

void SetStripeCombos(QComboBox &stripe, QComboBox &cache_line, int stripe_index, bool lock) {
  ControllerDescription &d = TheControllerDescription();
  stripe.setCurrentIndex(stripe_index);
  // An index outside the table, such as -1, keeps the earlier CurrentStripeSize.
  if (stripe_index >= 0 && stripe_index < int(d.StripeSizeTable.size()))
    d.CurrentStripeSize = d.StripeSizeTable[size_t(stripe_index)];
  CacheLineOf(cache_line, d.CurrentStripeSize);
  stripe.setEnabled(!lock);
}

void FollowStripeSelection(QComboBox &stripe, QComboBox &cache_line) {
  const int index = stripe.currentIndex();
  ControllerDescription &d = TheControllerDescription();
  if (index < 0 || index >= int(d.StripeSizeTable.size())) return;
  d.CurrentStripeSize = d.StripeSizeTable[size_t(index)];
  CacheLineOf(cache_line, d.CurrentStripeSize);
}

} // namespace san
