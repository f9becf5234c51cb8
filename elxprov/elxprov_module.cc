// The elxprov plug-in; its providers arrive with their issue.
