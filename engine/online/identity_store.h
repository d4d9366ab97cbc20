#pragma once
// The identity record holder: the device id and the optional account fields
// of the settings file, handed to the windows that upload.
//
// XXX: a stand-in until the online services land; it loads, makes and saves
// nothing yet, and no window of this build reads it.

namespace vyx {

class IdentityStore {
public:
    IdentityStore() = default;
};

}  // namespace vyx
