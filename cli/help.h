// The tool's help text.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace wqx::cli {

// `wqxtool --help`: the usage and global options, then every command with its
// arguments and options, nested groups included.
std::string full_help(const CLI::App& app);

}  // namespace wqx::cli
