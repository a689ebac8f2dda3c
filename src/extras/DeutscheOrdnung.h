#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// The list's German order of Windows-1252 texts, for many texts at once.
namespace deutscheOrdnung {

// The rank of each of the `anzahl` distinct texts `text(i)`: German collation (as QCollator for
// de_DE, case sensitive, orders them), texts that collate alike by their bytes. Each text's
// collation key is made without keeping it whole: the texts are sorted by a window of their
// keys, and only texts whose windows tie are compared further, in groups of at most `gruppe`
// texts compared whole with the collator. Runs on two threads.
std::vector<std::uint32_t> raenge(std::size_t anzahl,
                                  const std::function<std::string_view(std::uint32_t)>& text,
                                  std::size_t gruppe = std::size_t(1) << 15);

} // namespace deutscheOrdnung
