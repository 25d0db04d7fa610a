// The document model in one include.
#pragma once

#include "core/document/doc_format.h"
#include "core/document/document.h"
#include "core/document/page.h"
#include "core/document/paragraph.h"
#include "core/document/run.h"
#include "core/document/symbol.h"
#include "core/document/table.h"
