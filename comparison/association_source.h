#pragma once
// What the comparison step needs of the association factory: the templates
// loaded once per comparison, then one record per update instance. The
// program uses the factory of the association templates; tests hand in
// records of their own.

#include <functional>
#include <memory>

#include "platform/zpkcore/cim_namespace.h"

class Association;
class configurationModel;

class AssociationSource {
 public:
  virtual ~AssociationSource() = default;
  // False when no template directory with entries could be read.
  virtual bool LoadTemplateFiles() = 0;
  // The record of one update; it lives until the process ends.
  virtual Association* GenAssociation(const std::shared_ptr<NORXZPK20::ICIMInstance>& update) = 0;
};

// Creates the source of one comparison over the container namespace.
using AssociationSourceMaker = std::function<std::unique_ptr<AssociationSource>(
    std::shared_ptr<NORXZPK20::ICIMNamespace> container, configurationModel* config)>;
