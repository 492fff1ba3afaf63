// A host with an empty active document and the module's code bound to it,
// the settings at their defaults with their factors: where the module's
// rounding of one object and of many is tested. Only for tests/module/.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/host.h"
#include "core_binding.h"
#include "services/document.h"
#include "settings.h"

class RoundingFixture : public ::testing::Test {
 protected:
  RoundingFixture() {
    auto document = std::make_unique<hostemu::Document>();
    document_ = document.get();
    host_.setActiveDocument(std::move(document));
    std::memset(&settings_, 0, sizeof settings_);
    kwantel::SetDefaults(settings_);
    kwantel::DeriveFactors(settings_);
  }

  hostemu::Host host_;
  CoreBinding binding_{host_};
  hostemu::Document *document_ = nullptr;
  kwantel::RoundSettings settings_;
};
