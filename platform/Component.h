// SPDX-License-Identifier: MIT
// A minimal component base: a name, an owner that frees the components it owns,
// and the designing flag (always false at run time).
//
// Nothing here throws.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {
        if (owner_) owner_->owned_.push_back(this);
    }
    virtual ~TComponent() {
        // Free owned components last-created first, as an owner does.
        while (!owned_.empty()) {
            TComponent* c = owned_.back();
            owned_.pop_back();
            c->owner_ = nullptr;
            delete c;
        }
        if (owner_) {
            auto& v = owner_->owned_;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Designing() const { return false; }
    const std::vector<TComponent*>& Components() const { return owned_; }

private:
    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> owned_;
};

}  // namespace platform
