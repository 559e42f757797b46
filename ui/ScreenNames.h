#pragma once
#include "engine/Device.h"
#include "engine/Screens.h"

namespace zepo {

// The screens the game loads, by type: a mistyped screen does not compile.
// The names are the ones the engine registers and loads them by.
enum class Screen { Title, Table, TableTwoSeats };

inline const char* screenName(Screen s) {
  switch (s) {
    case Screen::Title: return "TitleScene";
    case Screen::Table: return "GameScene";
    case Screen::TableTwoSeats: return "GameScene_2P";
  }
  return "TitleScene";
}
// The table's screen for a number of seats: two have a layout of their own.
inline Screen tableScreen(int seats) { return seats == 2 ? Screen::TableTwoSeats : Screen::Table; }

inline bool loadScreen(engine::Device& d, Screen s) { return d.screens().load(screenName(s)); }
inline bool hasScreen(engine::Device& d, Screen s) { return d.screens().has(screenName(s)); }
inline void registerScreen(engine::Screens& screens, Screen s, engine::Screens::Builder b) {
  screens.registerScreen(screenName(s), std::move(b));
}

}  // namespace zepo
