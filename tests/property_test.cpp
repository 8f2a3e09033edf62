// No data loss, as a property: random runs of the main menu (edits of any value with accepted,
// refused and malformed entries, presets, save, discard, Esc with either answer) typed as keys
// into the real program on a DOOM.EXE of random bytes. Afterwards the file holds exactly what a
// plain model of the actions says at the ten fields, and every other byte as it was.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/driver.h"
#include "support/consoletest.h"
#include "support/doomfile.h"
#include "tui/backend.h"
#include "tui/keys.h"
#include "tui/progend.h"

namespace {

using Bytes = std::vector<uint8_t>;

namespace scan = tui::scan;
using testing_support::Field;
using testing_support::fieldvalue;
using testing_support::kFields;
using testing_support::kPresets;
using testing_support::kRunEnd;
using testing_support::Values;

// A script of keys for the program and, beside it, what the keys do to the values and the file.
class ActionRun {
 public:
  ActionRun(uint64_t seed, testing_support::MemoryBackend& backend) : rng_(seed), keys_(backend) {}

  // The file at the start, and the values it holds.
  Bytes makefile() {
    // Mostly a whole file; sometimes a short one, or one that ends inside a field.
    const Field& cut = kFields[below(kFields.size())];
    const std::size_t size = below(8) == 0   ? below(kRunEnd)
                             : below(8) == 0 ? cut.offset + 1 + below(cut.width - 1)
                                             : kRunEnd + below(64);
    Bytes bytes(size);
    uint64_t state = rng_();  // splitmix64 for the bulk: much quicker than the twister
    for (std::size_t i = 0; i < size; i += 8) {
      uint64_t r = (state += 0x9E3779B97F4A7C15ULL);
      r = (r ^ (r >> 30U)) * 0xBF58476D1CE4E5B9ULL;
      r = (r ^ (r >> 27U)) * 0x94D049BB133111EBULL;
      r ^= r >> 31U;
      std::memcpy(bytes.data() + i, &r, std::min<std::size_t>(8, size - i));
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) values_[i] = fieldvalue(bytes, kFields[i]);
    file_ = bytes;
    return bytes;
  }

  // A run: some edits and presets, then one of the ways out.
  void script() {
    for (uint64_t n = below(9); n > 0; --n) {
      if (below(4) == 0) {
        const auto p = static_cast<int>(below(3));
        choose(11 + p, 15);
        values_ = kPresets[static_cast<std::size_t>(p)];
        changed_ = true;
        log_ += "preset " + std::to_string(11 + p) + "; ";
      } else {
        edit(static_cast<int>(below(10)));
      }
    }
    switch (below(3)) {
      case 0:
        choose(14, 15);
        save();
        log_ += "save";
        break;
      case 1:
        choose(15, 15);
        log_ += "discard";
        break;
      default:
        leave();
        break;
    }
  }

  const Bytes& expected() const { return file_; }
  const std::string& log() const { return log_; }

 private:
  uint64_t below(uint64_t n) { return rng_() % n; }

  void type(std::string_view text) {
    for (const char c : text) {
      keys_.type(std::string(1, c));
      if (below(6) == 0) keys_.gap();  // no key waiting: the line editor applies its batch
    }
  }

  // Walks the menu's highlight to item target, with detours, wrap-around and keys that only
  // ring the bell, and presses Enter.
  void choose(int target, int count) {
    int h = 1;
    for (uint64_t n = below(4); n > 0; --n) {
      switch (below(5)) {
        case 0:
        case 1:
          below(2) == 0 ? keys_.extended(scan::UP) : keys_.type("H");
          h = h == 1 ? count : h - 1;
          break;
        case 2:
        case 3:
          below(2) == 0 ? keys_.extended(scan::DOWN) : keys_.type("P");
          h = h == count ? 1 : h + 1;
          break;
        default:
          below(2) == 0 ? keys_.extended(scan::F1) : keys_.type("x");
          break;
      }
    }
    const int down = (target - h + count) % count;
    if (below(2) == 0) {
      for (int i = 0; i < down; ++i) keys_.extended(scan::DOWN);
    } else {
      for (int i = 0; i < (count - down) % count; ++i) keys_.extended(scan::UP);
    }
    keys_.type("\r");
  }

  // One value through its dialog: refused and malformed entries first, then an accepted one.
  void edit(int index) {
    const Field& f = kFields[static_cast<std::size_t>(index)];
    choose(index + 1, 15);
    log_ += "edit " + std::to_string(index + 1) + ":";
    for (uint64_t n = below(3); n > 0; --n) {
      if (below(2) == 0) {
        const std::string text = refused(f.maximum);
        type(text + "\r");
        const std::array<std::string, 5> dismiss{"x", tui::EXTENDEDKEY(scan::UP), "\r", "\x1b",
                                                 std::string(tui::BREAKKEY)};
        const std::string& key = dismiss[below(dismiss.size())];
        keys_.keys.push_back(tui::KeyRead{tui::KeyRead::Kind::Key, key});
        log_ += " refused '" + text + "'";
      } else {
        const std::array<std::string, 4> redo{"1,000", "\"12\"x", "5,", "\"3\" 4"};
        const std::string& text = redo[below(redo.size())];
        type(text + "\r");
        log_ += " redo '" + text + "'";
      }
    }
    const auto top = static_cast<uint64_t>(f.maximum);
    const auto v = static_cast<int64_t>(below(4) == 0 ? below(2) * top : below(top + 1));
    accepted(v);
    log_ += " " + std::to_string(v) + "; ";
    values_[static_cast<std::size_t>(index)] = static_cast<int32_t>(v);
    changed_ = true;
  }

  // Keys whose entry the dialog reads as v, v in its range.
  void accepted(int64_t v) {
    const std::string digits = std::to_string(v);
    std::string text;
    switch (below(9)) {
      case 0:
        text = "  " + digits + "  ";
        break;
      case 1:
        text = digits + "." + std::to_string(below(1000000));  // rounded down
        break;
      case 2: {  // a comma between quotes belongs to the item, and is then dropped
        const std::size_t cut = below(digits.size() + 1);
        text = " \"" + digits.substr(0, cut) + "," + digits.substr(cut) + "\" ";
        break;
      }
      case 3: {  // characters outside the allowed set are dropped
        const std::string junk = "abxyzHP$# ";
        for (const char c : digits) {
          if (below(2) == 0) text += junk[below(junk.size())];
          text += c;
        }
        text += "e";
        break;
      }
      case 4:
        text = "000" + digits;
        break;
      case 5:
        // Too close to the next whole number to be held: that number.
        text = v == 0 ? "-0" : std::to_string(v - 1) + ".99999999999999999999";
        break;
      case 6:  // Esc clears what was typed
        type("77.5");
        type("\x1b");
        text = digits;
        break;
      case 7:  // a character typed too many, taken back with Backspace
        text = digits + "5\b";
        break;
      default:  // one typed in front, removed with Home and Del
        type("9" + digits);
        keys_.extended(scan::HOME);
        keys_.extended(scan::DEL);
        break;
    }
    type(text + "\r");
  }

  // An entry outside 0..maximum. Narrowed to 16 or 32 bits before the check, the last ones
  // would fall inside the range.
  std::string refused(int64_t maximum) {
    const std::array<std::string, 8> texts{
        "-1",
        "-0.5",
        std::to_string(maximum + 1),
        std::to_string(maximum) + ".99999999999999999999",
        "99999999999",
        "4294967296",
        "4294967297",
        maximum < 65536 ? "65636" : "-4294967295",
    };
    return texts[below(texts.size())];
  }

  // Esc in the main menu, wherever the highlight stands; with changes pending, the question,
  // answered either way.
  void leave() {
    if (below(3) != 0) {
      choose(1 + static_cast<int>(below(15)), 15);
      keys_.keys.pop_back();  // its Enter
    }
    keys_.type("\x1b");
    log_ += "esc";
    if (!changed_) return;
    if (below(4) == 0) {
      keys_.type("\x1b");  // Esc on the question: nothing written
      log_ += " esc";
      return;
    }
    const int answer = 1 + static_cast<int>(below(2));
    choose(answer, 2);
    if (answer == 1) save();
    log_ += answer == 1 ? " save" : " discard";
  }

  // The ten fields written with the values in memory; the file grows to hold them.
  void save() {
    if (file_.size() < kRunEnd) file_.resize(kRunEnd, 0);  // the gap reads as zeros
    file_ = testing_support::withvalues(std::move(file_), values_);
    changed_ = false;
  }

  std::mt19937_64 rng_;                   // the run's choices
  testing_support::MemoryBackend& keys_;  // where the keys go
  Values values_{};                       // the values in memory
  bool changed_ = false;                  // CHANGED
  Bytes file_;                            // DOOM.EXE as it must be at the end
  std::string log_;                       // the actions, for a failure's message
};

class NoDataLossTest : public testing_support::ConsoleTest {
 protected:
  // A fresh console and program state for the next run, as each test starts.
  void reset() {
    backend.keys.clear();
    backend.frames.clear();
    backend.cursors.clear();
    backend.shapes.clear();
    backend.plain.clear();
    backend.plainat.clear();
    backend.bells = 0;
    tui::CLOSEALLFILES();
    ConsoleTest::SetUp();
  }

  // One run in its own directory: the file made, the keys typed, the file compared.
  void runone(uint64_t seed) {
    reset();
    const std::filesystem::path home = std::filesystem::current_path();
    std::string dir = (std::filesystem::temp_directory_path() / "ammotune-prop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    std::filesystem::current_path(dir);

    ActionRun run(seed, backend);
    const Bytes before = run.makefile();
    std::ofstream("DOOM.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(before.data()),
               static_cast<std::streamsize>(before.size()));
    run.script();
    tui::EndState end{-1, -1};
    bool scriptended = false;
    try {
      end = tui::RUNPROGRAM(editor::DRIVER);
    } catch (const testing_support::ScriptEnd&) {
      scriptended = true;
    }
    Bytes after(std::filesystem::file_size("DOOM.EXE"));
    std::ifstream("DOOM.EXE", std::ios::binary)
        .read(reinterpret_cast<char*>(after.data()), static_cast<std::streamsize>(after.size()));
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);

    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + run.log());
    EXPECT_FALSE(scriptended) << "the program asked for more keys than the actions take";
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.signo, 0);
    bool leftover = false;
    for (const tui::KeyRead& k : backend.keys) leftover |= k.kind == tui::KeyRead::Kind::Key;
    EXPECT_FALSE(leftover) << "the program ended before the actions did";
    ASSERT_EQ(after.size(), run.expected().size());
    if (after != run.expected()) {
      const auto wrong = std::mismatch(after.begin(), after.end(), run.expected().begin()).first;
      ADD_FAILURE() << "first wrong byte at offset " << (wrong - after.begin());
    }
  }
};

TEST_F(NoDataLossTest, FileHoldsExactlyWhatTheActionsImply) {
  for (uint64_t seed = 1; seed <= 300 && !HasFailure(); ++seed) runone(seed);
}

}  // namespace
