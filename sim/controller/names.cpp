// Names of models and INQUIRY signatures, as the bench files and the tools spell them.
#include <array>
#include <utility>

#include "sim/controller/profile.h"

namespace wqx::sim {
namespace {

// parse_model searches only this list, so a new model must be added here as well as to the profile
// table.
constexpr std::array<Model, 5> kModels{Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT};
constexpr std::array<std::pair<Signature, std::string_view>, 3> kSignatures{
    {{Signature::Upper, "WQX"}, {Signature::Lower, "wqx"}, {Signature::Bar, "bar"}}};

}  // namespace

std::string_view model_name(Model m) { return profile_for(m).name; }

std::string reported_model_name(Model m) {
    const Profile& p = profile_for(m);
    if (!p.model_string.empty()) return std::string(p.model_string);
    return std::string(p.par_model) + p.par_suffix;
}

// Compares with the profile names, so it reverses model_name; the match is exact, and an unknown
// name gives nullopt.
std::optional<Model> parse_model(std::string_view name) {
    for (Model m : kModels)
        if (profile_for(m).name == name) return m;
    return std::nullopt;
}

std::string_view signature_name(Signature s) {
    for (const auto& [sig, name] : kSignatures)
        if (sig == s) return name;
    return "WQX";
}

// Case decides the result: "WQX" and "wqx" are different signatures.
std::optional<Signature> parse_signature(std::string_view name) {
    for (const auto& [sig, text] : kSignatures)
        if (text == name) return sig;
    return std::nullopt;
}

}  // namespace wqx::sim
