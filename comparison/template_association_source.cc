/*
 * Puts an AssociationFactory behind the AssociationSource interface, forwarding template loading
 * and record generation to it. TemplateAssociationSource returns a maker that builds one such
 * source for a given namespace and configuration.
 */
#include "comparison/template_association_source.h"

#include "comparison/association_factory.h"

namespace {

// The association factory behind the comparison step's interface.
class FactorySource : public AssociationSource {
 public:
  FactorySource(std::shared_ptr<NORXZPK20::ICIMNamespace> container, configurationModel* config)
      : factory(std::move(container), config) {}
  bool LoadTemplateFiles() override { return factory.LoadTemplateFiles(); }
  Association* GenAssociation(const std::shared_ptr<NORXZPK20::ICIMInstance>& update) override {
    return factory.GenAssociation(update);
  }

 private:
  AssociationFactory factory;
};

}  // namespace

// Each call of the returned maker creates a new source owned by the caller.
AssociationSourceMaker TemplateAssociationSource() {
  return [](std::shared_ptr<NORXZPK20::ICIMNamespace> container, configurationModel* config) {
    return std::unique_ptr<AssociationSource>(new FactorySource(std::move(container), config));
  };
}
