#pragma once
// Two panels of one kind, one for each side of a comparison, that choose
// their columns together. The link is a pair of plain pointers, undone when
// either panel goes, so neither ever reaches a destroyed one.
namespace vyx {

template <class Panel>
class PartnerLink {
public:
    explicit PartnerLink(Panel& owner) : owner_(owner) {}
    ~PartnerLink() { unlink(); }
    PartnerLink(const PartnerLink&) = delete;
    PartnerLink& operator=(const PartnerLink&) = delete;

    // Links the two, undoing an earlier link of either.
    void link(PartnerLink& other) {
        if (&other == this) return;
        unlink();
        other.unlink();
        partner_ = &other;
        other.partner_ = this;
    }
    void unlink() {
        if (partner_ != nullptr) partner_->partner_ = nullptr;
        partner_ = nullptr;
    }
    explicit operator bool() const { return partner_ != nullptr; }
    Panel* operator->() const { return &partner_->owner_; }

private:
    Panel& owner_;
    PartnerLink* partner_ = nullptr;
};

}  // namespace vyx
