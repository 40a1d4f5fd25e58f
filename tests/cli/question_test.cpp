// The question of the commands that destroy data: its text, the answers that let them
// go on, and the line read from standard input.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "confirm.h"
#include "terminal_answer.h"

namespace wqx::cli {
namespace {

TEST(QuestionTest, OnlyYesLetsTheCommandGoOn) {
    struct Case {
        const char* answer;
        bool yes;
    };
    const Case cases[] = {
        {"yes", true}, {"YES", true},      {"Yes", true},   {"  yes\t", true}, {"", false},
        {"y", false},  {"ye", false},      {"yes!", false}, {"yess", false},   {"ye s", false},
        {"no", false}, {"yes yes", false}, {"oui", false},  {"\x04", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_yes(c.answer), c.yes) << '"' << c.answer << '"';
}

TEST(QuestionTest, NamesTheUnitAndWhatIsAboutToHappen) {
    struct Case {
        UnitDescription unit;
        const char* text;
    };
    const Case cases[] = {
        {{'D', "4190QT", "WQX000000001", 8388608},
         "About to erase it: drive D: (4190QT, serial WQX000000001, 4G)\nType \"yes\" to go on: "},
        {{'F', "", "", 0},
         "About to erase it: drive F: (unnamed model, no serial, size unknown)\nType \"yes\" to go on: "},
        {{'E', "WQ4190A", "S", 1025},
         "About to erase it: drive E: (WQ4190A, serial S, 1025s)\nType \"yes\" to go on: "},
    };
    for (const Case& c : cases) EXPECT_EQ(destruction_question(c.unit, "erase it"), c.text);
}

// The answer comes from standard input: a pipe stands in for the terminal here.
class AnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(pipe_), 0);
        saved_input_ = ::dup(STDIN_FILENO);
        ASSERT_EQ(::dup2(pipe_[0], STDIN_FILENO), STDIN_FILENO);
    }
    void TearDown() override {
        ::dup2(saved_input_, STDIN_FILENO);
        ::close(saved_input_);
        ::close(pipe_[0]);
        if (pipe_[1] >= 0) ::close(pipe_[1]);
    }
    void type(const std::string& text) { ASSERT_EQ(::write(pipe_[1], text.data(), text.size()), ssize_t(text.size())); }
    void end_input() {
        ::close(pipe_[1]);
        pipe_[1] = -1;
    }
    std::string rest() {
        end_input();
        std::string left;
        char c = 0;
        while (::read(pipe_[0], &c, 1) == 1) left += c;
        return left;
    }
    int pipe_[2] = {-1, -1};
    int saved_input_ = -1;
};

TEST_F(AnswerTest, OneLineWithoutItsLineEnd) {
    type("yes\r\nnext\n");
    EXPECT_EQ(ask_terminal(""), "yes");
    EXPECT_EQ(rest(), "next\n");
}

// A long line is read to its end, so that nothing of it is left for the shell to run.
TEST_F(AnswerTest, ALongLineIsReadWholeAndCut) {
    type(std::string(5000, 'n') + "\nnext\n");
    EXPECT_EQ(ask_terminal(""), std::string(kMaxAnswer, 'n'));
    EXPECT_EQ(rest(), "next\n");
}

TEST_F(AnswerTest, TheEndOfTheInputIsAnEmptyAnswer) {
    end_input();
    EXPECT_EQ(ask_terminal(""), "");
}

}  // namespace
}  // namespace wqx::cli
