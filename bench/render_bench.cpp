// The renderer on the program's own screens: a full repaint of the first screen, and one menu
// move (the menu writes its items into the grid again, two rows change colour), which is what
// most keys cost.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "editor/menuactions.h"
#include "editor/values.h"
#include "tui/console.h"
#include "tui/drawing.h"
#include "tui/grid.h"
#include "tui/status.h"
#include "tui/term/render.h"

namespace {

// The menu's fifteen items with the highlight on item `highlighted`, written into the console's
// grid as each cycle of the menu writes them: all of them, then the highlight again.
void drawmenu(int highlighted) {
  const auto text = [](int k) {
    std::string t;
    if (k <= editor::VALUECOUNT) {
      t = editor::VALUETABLE[static_cast<std::size_t>(k - 1)].menutext;
    } else if (k <= 13) {
      t = editor::PRESETS[static_cast<std::size_t>(k - 11)].menutext;
    } else {
      t = k == 14 ? "SAVE CHANGES" : "DISCARD CHANGES";
    }
    t.resize(15, ' ');
    return t;
  };
  for (int k = 1; k <= 15; ++k) tui::PRINTAT(text(k), 2, 14 + k, 4, 0);
  tui::PRINTAT(text(highlighted), 2, 14 + highlighted, 15, 0);
  tui::PLACECURSOR(1, 1, 1, 0);
}

// The first screen with the stock values and the highlight on item `highlighted`, drawn by the
// program's own panel and drawing helpers into the console's grid.
tui::Grid firstscreen(int highlighted) {
  const editor::Preset& stock = editor::PRESETS[0];
  for (int k = 1; k <= editor::VALUECOUNT; ++k) {
    editor::SETVALUE(k, stock.values[static_cast<std::size_t>(k - 1)]);
  }
  tui::SHOWSTATUS();
  tui::DRAWBOX(1, 14, 17, 30, 3, 1, 0);
  drawmenu(highlighted);
  return tui::CONSOLE.grid;
}

constexpr tui::Position kHome{1, 1};

void BM_FullRepaint(benchmark::State& state) {
  const tui::Grid grid = firstscreen(1);
  tui::term::Renderer renderer;
  std::size_t bytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    renderer.invalidate();
    const std::string out = renderer.frame(grid, kHome, tui::CursorShape::Hidden);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaint);

void BM_MenuMove(benchmark::State& state) {
  (void)firstscreen(1);
  tui::term::Renderer renderer;
  (void)renderer.frame(tui::CONSOLE.grid, kHome, tui::CursorShape::Hidden);
  int highlighted = 1;
  std::size_t bytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    highlighted = 3 - highlighted;
    drawmenu(highlighted);
    const std::string out = renderer.frame(tui::CONSOLE.grid, kHome, tui::CursorShape::Hidden);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MenuMove);

// Nothing changed: the price of comparing all 4000 cells, paid on every wait for a key.
void BM_NoChange(benchmark::State& state) {
  const tui::Grid grid = firstscreen(1);
  tui::term::Renderer renderer;
  (void)renderer.frame(grid, kHome, tui::CursorShape::Hidden);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const std::string out = renderer.frame(grid, kHome, tui::CursorShape::Hidden);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_NoChange);

}  // namespace
