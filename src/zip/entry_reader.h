// A stream over one entry's content that decompresses as it is read. The declared size
// and CRC are checked against the real output: reading past the declared size fails at
// once, and the end of the entry fails when the size falls short or the CRC differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "zip/entry.h"

namespace qv::zip {

class EntryReader {
 public:
  // `data` is the entry's compressed bytes; `owner` keeps them alive (may be empty when
  // the caller guarantees that). Fails for encrypted entries and unknown methods.
  static base::Result<EntryReader> open(const Entry& entry, std::span<const std::uint8_t> data,
                                        std::shared_ptr<const void> owner);

  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  ~EntryReader();

  // Fills up to out.size() bytes and gives how many; 0 means the end was reached and the
  // entry checked out (an empty `out` reads nothing and also gives 0). A failure is
  // final: later calls repeat it.
  base::Result<std::size_t> read(std::span<std::uint8_t> out);

  // Bytes handed out so far.
  std::uint64_t produced() const;

 private:
  struct State;
  explicit EntryReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qv::zip
