// The editing operations of flows of paragraphs, in one include.
#pragma once

#include "core/document/edit/flow.h"
#include "core/document/edit/history.h"
#include "core/document/edit/lists.h"
#include "core/document/edit/replace.h"
#include "core/document/edit/stats.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"
#include "core/document/search/find.h"
