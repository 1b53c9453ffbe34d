#ifndef TAVRINE_SCREEN_REQUEST_SUBJECT_H_
#define TAVRINE_SCREEN_REQUEST_SUBJECT_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrine/services/velmarq_service.h"
#include "velmarq/base/models.h"

namespace tavrine {

// What a request acts on, as the screen shows it when the request reads it.
struct RequestSubject {
  std::shared_ptr<VelmarqService> service;
  std::vector<velmarq::PhotoSource> sources;
  std::optional<std::string> targetPath;
  velmarq::TargetDateFolderFormat dateFolderFormat = velmarq::TargetDateFolderFormat::yearMonthDay;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_REQUEST_SUBJECT_H_
