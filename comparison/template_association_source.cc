#include "comparison/template_association_source.h"

// The association factory is not part of this build yet: no maker, so the
// comparison step reports that it cannot run.
AssociationSourceMaker TemplateAssociationSource() { return {}; }
