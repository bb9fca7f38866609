#pragma once
// A main window for tests: the program state, the platform double and Form1.

#include <memory>
#include <string>

#include "support/fake_platform_services.h"
#include "ui/form1.h"
#include "ui/program_state.h"

namespace orvilex::testing {

struct TestWindow {
  // The program directory holds no conf.ini unless a test puts one there.
  explicit TestWindow(const std::string& programDir = "/nonexistent-orvilex-program-dir/");
  // Shows the window and waits until it is on the (offscreen) screen.
  void Show();

  ProgramState state;
  FakePlatformServices services;
  std::unique_ptr<Form1> form;
};

}  // namespace orvilex::testing
