// The stripe-size and cache-line boxes the configuration pages share: the
// sizes offered, the controller's choice shown, and the cache line that
// follows the stripe size chosen.
#pragma once

class QComboBox;

namespace san {

// FillStripeCacheCombos: both boxes emptied and disabled; the stripe box
// gets "%d KB" of each stripe size, the cache-line box "8 KB" and "64 KB".
void FillStripeCacheCombos(QComboBox &stripe, QComboBox &cache_line);
// SetStripeCombos: the stripe index selected, CurrentStripeSize its size,
// the cache-line box that one size, selected and disabled; the stripe box
// enabled unless locked.
void SetStripeCombos(QComboBox &stripe, QComboBox &cache_line, int stripe_index, bool lock);
// FollowStripeSelection: after the stripe box closed its list, the chosen
// size becomes CurrentStripeSize and the cache line; nothing without a
// choice.
void FollowStripeSelection(QComboBox &stripe, QComboBox &cache_line);

} // namespace san
