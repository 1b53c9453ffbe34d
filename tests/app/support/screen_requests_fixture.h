#ifndef TAVRINE_TESTS_APP_SUPPORT_SCREEN_REQUESTS_FIXTURE_H_
#define TAVRINE_TESTS_APP_SUPPORT_SCREEN_REQUESTS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/inventory_page_fakes.h"
#include "support/inventory_page_harness.h"
#include "tavrine/screen/screen_requests.h"

namespace tavrine::test_support {

// The screen's requests on their own, over a fake local service. Each request acts on `sources`
// and `target` as they are when it starts.
class ScreenRequestsFixture : public ::testing::Test {
 protected:
  ScreenRequestsFixture() {
    dependencies.serviceFactory = factory;
    dependencies.ui = &ui;
    service = std::make_shared<FakeVelmarqService>(factory->local);
    requests = std::make_unique<ScreenRequests>(dependencies, [this]() {
      return RequestSubject{service, sources, target,
                            velmarq::TargetDateFolderFormat::yearMonthDay};
    });
  }

  std::shared_ptr<FakeServiceFactory> factory = std::make_shared<FakeServiceFactory>();
  FakeInventoryPageUi ui;
  InventoryPageDependencies dependencies;
  std::shared_ptr<VelmarqService> service;
  std::vector<velmarq::PhotoSource> sources = {newSource("/P/A"), newSource("/P/B")};
  std::optional<std::string> target = "/T";
  std::unique_ptr<ScreenRequests> requests;
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_SCREEN_REQUESTS_FIXTURE_H_
