#pragma once
// A stand-in for the system resolver, as on a network with a route whose
// name server never answers: a look-up of a name under ".unanswered.test"
// is held (until release_unanswered_lookups, or 15 s at most, so that a
// client that waits for it still ends) and then fails; every other name
// goes to the system's own resolver. It takes the place of the C library's
// getaddrinfo in every test program that calls one of these functions.
namespace vyx::test {

inline constexpr const char* UNANSWERED_HOST = "dps.unanswered.test";

// Look-ups of unanswered names begun so far in this process.
int unanswered_lookups();
// Lets every held look-up fail now; later ones are held again.
void release_unanswered_lookups();

}  // namespace vyx::test
