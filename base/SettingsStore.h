// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The per-user settings store as the layers below the window see it: named integers and byte
// strings in sections. The program's one section is "Tessavo". The desktop program backs it with
// a file (app/); tests and tools may use the in-memory store below.
namespace tessavo {

inline constexpr std::string_view kSettingsSection = "Tessavo";

class SettingsStore {
public:
  virtual ~SettingsStore() = default;

  // The stored integer, or `defaultValue` when the key is absent or not an integer.
  virtual int GetProfileInt(std::string_view section, std::string_view key,
                            int defaultValue) const = 0;
  // Stores the integer at once; a failed write goes unnoticed.
  virtual void WriteProfileInt(std::string_view section, std::string_view key, int value) = 0;
  // The stored bytes; empty when absent.
  virtual std::vector<std::uint8_t> GetProfileBinary(std::string_view section,
                                                     std::string_view key) const = 0;
  // Stores the bytes at once; a failed write goes unnoticed.
  virtual void WriteProfileBinary(std::string_view section, std::string_view key,
                                  std::span<const std::uint8_t> bytes) = 0;
};

// A store that lives as long as the object: for tests and for tools given settings by hand.
class MemorySettingsStore final : public SettingsStore {
public:
  int GetProfileInt(std::string_view section, std::string_view key,
                    int defaultValue) const override {
    const auto found = ints_.find(Key(section, key));
    return found == ints_.end() ? defaultValue : found->second;
  }
  void WriteProfileInt(std::string_view section, std::string_view key, int value) override {
    ints_[Key(section, key)] = value;
  }
  std::vector<std::uint8_t> GetProfileBinary(std::string_view section,
                                             std::string_view key) const override {
    const auto found = bytes_.find(Key(section, key));
    return found == bytes_.end() ? std::vector<std::uint8_t>() : found->second;
  }
  void WriteProfileBinary(std::string_view section, std::string_view key,
                          std::span<const std::uint8_t> bytes) override {
    bytes_[Key(section, key)].assign(bytes.begin(), bytes.end());
  }

private:
  using Name = std::pair<std::string, std::string>;
  static Name Key(std::string_view section, std::string_view key) {
    return {std::string(section), std::string(key)};
  }
  std::map<Name, int> ints_;
  std::map<Name, std::vector<std::uint8_t>> bytes_;
};

} // namespace tessavo
