#pragma once
#include "common/iformppal.h"
#include "support/scriptedprompter.h"

#include <gtest/gtest.h>

namespace qv::test {

// For tests of windows that reach the main window and ask the user: a stand-in main window and
// a scripted prompter, set before each test and cleared after it.
struct PromptedMainFixture : ::testing::Test {
    class Main : public IFormPpal {};
    Main main;
    ScriptedPrompter prompter;
    void SetUp() override
    {
        formppal = &main;
        setPrompter(&prompter);
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        formppal = nullptr;
    }
};

} // namespace qv::test
