#include "core/config/settings.h"

namespace kavrin_core::config {

// Laid out exactly as Settings::save writes a file, so saving the defaults reproduces it.
const std::string_view DEFAULT_SETTINGS = R"(ui_language = "uz"

[ocr]
languages = []
variant = "best"
dpi = 300

[models]
pdfium_release_url = "https://github.com/bblanchon/pdfium-binaries/releases/latest/download"
pdfium_sha256 = ""

[[models.sources]]
name = "tessdata_best"
variant = "best"
url_template = "https://raw.githubusercontent.com/tesseract-ocr/tessdata_best/main/{code}.traineddata"

[[models.sources]]
name = "tessdata_fast"
variant = "fast"
url_template = "https://raw.githubusercontent.com/tesseract-ocr/tessdata_fast/main/{code}.traineddata"

[ai]
provider = "anthropic"
base_url = "https://api.anthropic.com"
model = "claude-sonnet-5"
max_tokens = 4096
temperature = 0.3
local_base_url = "http://127.0.0.1:8765/v1"
local_model = "local"

[translate]
base_url = "https://translate.kavrin.example"
translate_path = "/api/v1/translate"
default_source = "uzn_Latn"
default_target = "kaa"
result_case = "latin"
chunk_chars = 1800
parallel_requests = 4
timeout_secs = 90

[account]
api_base_url = "https://api.kavrin.example"
login_page = "https://kavrin.example/{locale}/desktop-login"
manage_page = "https://kavrin.example/{locale}/profile/current-plans"
login_timeout_secs = 300
timeout_secs = 30

[tools]
libreoffice_download = "https://www.libreoffice.org/download/download-libreoffice/"
djvulibre_download = "https://djvu.sourceforge.net/"

[updates]
manifest_url = "https://kavrin.example/desktop/latest.json"
download_page = "https://kavrin.example/download"
check_interval_hours = 24

[spelling]
enabled = true
)";

}  // namespace kavrin_core::config
