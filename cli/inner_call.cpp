#include "inner_call.h"

#include <iostream>

#include "terminal_answer.h"

namespace wqx::cli {

namespace {

thread_local InnerCall* this_thread_call = nullptr;

}  // namespace

InnerCall::InnerCall(std::istream& input) : input_(input), outer_(this_thread_call) { this_thread_call = this; }

InnerCall::~InnerCall() { this_thread_call = outer_; }

InnerCall* InnerCall::current() { return this_thread_call; }

std::istream& command_input() { return this_thread_call != nullptr ? this_thread_call->input() : std::cin; }

bool stdin_is_terminal() { return this_thread_call == nullptr && input_is_terminal(); }

bool stderr_is_terminal() { return this_thread_call == nullptr && error_is_terminal(); }

}  // namespace wqx::cli
