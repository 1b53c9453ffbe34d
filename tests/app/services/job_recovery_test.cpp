#include <gtest/gtest.h>

#include <memory>

#include "tavrine/services/processing_service_factory.h"

namespace tavrine {
namespace {

// Only a service whose work outlives the program offers to take a job over.
TEST(JobRecovery, OnlyTheAgentsServiceOffersIt) {
  ProcessingServiceFactory factory(velmarq::defaultEnv());
  std::unique_ptr<VelmarqService> local =
      factory.createService(ProcessingMode::local, QStringLiteral("http://127.0.0.1:1"), {});
  std::unique_ptr<VelmarqService> remote =
      factory.createService(ProcessingMode::remote, QStringLiteral("http://127.0.0.1:1"), {});
  EXPECT_EQ(local->jobRecovery(), nullptr);
  EXPECT_NE(remote->jobRecovery(), nullptr);
}

}  // namespace
}  // namespace tavrine
