#pragma once

// What the models module offers the rest of the program; its other headers are its own.
//   input.h               the key and the station address the user typed, checked
//   discovery.h           the station's model list and capability document, fetched and read
//   session.h             discoveries kept for the selection steps that follow
//   selection.h           which of the discovered models a client may take, and the roles
//   codex_catalog.h       Codex's model catalog built from a discovery
//   codex_catalog_merge.h that catalog merged with the one written before

#include "models/codex_catalog.h"
#include "models/codex_catalog_merge.h"
#include "models/discovery.h"
#include "models/input.h"
#include "models/selection.h"
#include "models/session.h"
