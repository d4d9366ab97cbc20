#pragma once
// The first gacha upload after consent goes through this hook, so tests can
// see it without a network: by default upload_gacha_background, which takes
// the store's snapshot on the calling thread and posts it on a worker of its
// own.
#include <functional>

namespace vyx {

class GachaStore;
struct UploadIdentity;

// Called on the GUI thread; returns at once.
using GachaUploader = std::function<void(const GachaStore& store, const UploadIdentity& identity)>;
GachaUploader& gacha_uploader();

}  // namespace vyx
