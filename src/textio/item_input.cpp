#include "textio/item_input.h"

#include <string>

#include "textio/channels.h"
#include "textio/file_item.h"
#include "textio/item_bytes.h"
#include "textio/item_store.h"
#include "textio/point_pair.h"
#include "values/values.h"

namespace quelvane {

namespace {
constexpr uint16_t kItemsBadNumber = 0x4d01;
constexpr uint16_t kItemsNotOpen = 0x4d02;
}  // namespace

void readItems(FileChannels& channels, int channel,
               std::initializer_list<ItemTarget> targets) {
  ChannelState& state =
      channels.openedChannel(channel, kItemsBadNumber, kItemsNotOpen);
  // Typical numeric items fit in the string's own storage: no allocation.
  std::string item;
  for (ItemTarget target : targets) {
    const bool numeric = isNumeric(target);
    const FileItem read = readFileItem(state, numeric, item);
    // Outside quotes a blank completes a numeric item and a comma or colon
    // ends it, and neither is kept; so a numeric item without a double quote
    // holds none of the bytes the scan looks at, and the scan would take it
    // whole, as it stands.  Such an item only needs its number.
    const bool stored =
        numeric && !read.quoted
            ? !read.text.empty() && storeNumber(read.text, target)
            : scanItem(read.text, 0, target).ok;
    if (!stored) state.raise(error::kBadNumericItem, item_location::kConvert);
  }
}

void readSinglePair(FileChannels& channels, int channel, float& first,
                    float& second) {
  ChannelState& state =
      channels.openedChannel(channel, kItemsBadNumber, kItemsNotOpen);
  // The quick reader raises nothing where the general reader's checks of
  // the first item would: an output channel has no bytes to give, nor has
  // an input channel at its end.
  if (readPlainPair(state, first, second)) return;
  readItems(channels, channel, {&first, &second});
}

}  // namespace quelvane
