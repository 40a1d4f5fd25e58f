/*
 * Holds the fixed properties of each controller model in one constant table and finds a row by its
 * model value. Callers get a reference into that table, valid for the whole run, and branch on its
 * fields.
 */
#include "sim/controller/profile.h"

namespace wqx::sim {
namespace {

using CF = CapacityField;

// One row per model, in the order of Profile's fields.
// clang-format off
constexpr std::array<Profile, 5> kProfiles{{
    {Model::Older, "older", kOlderSet, false, 512, 512, WproHome::OwnSector, false, 0,
     "WQ4172", 'A', "",
     {CF{CF::Par, 504, true}, CF{CF::Flash, 20, false}}, 0x00, 0x00, 0x04, 0x4172A001},
    {Model::Variant, "variant", kOlderSet, false, 512, 512, WproHome::OwnSector, false, 0,
     "WQ4172", 'D', "",
     {CF{CF::Flash, 16, false}, CF{CF::Flash, 20, false}}, 0x00, 0x00, 0x04, 0x4172D002},
    {Model::M4187, "4187", kNewerSet, true, 2048, 0, WproHome::CidSector1, false, 32,
     "WQ4187", 'A', "",
     {CF{CF::Flash, 28, false}, CF{}}, 0x00, 0x00, 0x04, 0x4187A003},
    {Model::M4190, "4190", kNewerSet, true, 2048, 0, WproHome::CidSector1, false, 32,
     "WQ4190", 'A', "",
     {CF{CF::Flash, 28, false}, CF{}}, 0x00, 0x00, 0x04, 0x4190A004},
    {Model::M4190QT, "4190qt", kQtSet, true, 1024, 1024, WproHome::SecondSector, true, 32,
     "", 0, "4190QT",
     {CF{CF::Flash, 28, false}, CF{}}, 0x98, 0x3A, 0x24, 0x41905005},
}};
// clang-format on

}  // namespace

// The search goes by the model field, not by position, so it does not depend on the row order.
const Profile& profile_for(Model m) {
    for (const Profile& p : kProfiles)
        if (p.model == m) return p;
    // A value without a row gets the M4190 profile. This index does depend on the order: a row
    // inserted before it changes the fallback.
    return kProfiles[3];
}

}  // namespace wqx::sim
