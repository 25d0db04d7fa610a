/*
 * Keeps one speller loaded for the effective language and runs installs and imports as background
 * jobs. Setters and task starters return at once; a job's outcome reaches the members only when
 * poll() finds it done, queues an event, refreshes the rows and calls load() again. load() can be
 * called at any time, because it starts a job only when the wanted speller is neither loaded nor
 * being loaded. failed_load_ keeps a dictionary that would not load from being tried in a loop.
 */
#include "app/spell/center.h"

#include <sys/stat.h>

namespace kavrin_desktop::spell {

namespace fs = std::filesystem;

// refresh() has to come before load(): both the fallback to the UI language and the installed
// check look at the rows it fills. settings_ is copied from kit_, which is declared first and so
// already holds the moved kit.
SpellCenter::SpellCenter(kit::Kit kit, jobs::JobRunner jobs)
    : kit_(std::move(kit)), jobs_(std::move(jobs)), settings_(kit_.settings.spelling) {
    refresh();
    load();
}

// The pointer leads into dictionaries_ and dangles once refresh() replaces that vector.
const DictionaryState* SpellCenter::row(const std::string& code) const {
    for (const DictionaryState& r : dictionaries_)
        if (r.entry.code == code) return &r;
    return nullptr;
}

// Switching off keeps speller_, and current() merely hides it, so switching on again needs no new
// load. Forgetting the failed load gives the user's switch one fresh try.
void SpellCenter::set_enabled(bool on) {
    if (settings_.enabled == on) return;
    settings_.enabled = on;
    settings_changed_ = true;
    failed_load_.reset();
    load();
}

void SpellCenter::set_language(const std::string& code) {
    // Choosing the same language again is no settings change and keeps failed_load_, so a broken
    // dictionary is retried only if its files differ now.
    if (settings_.language && *settings_.language == code) {
        load();
        return;
    }
    settings_.language = code;
    settings_changed_ = true;
    failed_load_.reset();
    load();
}

std::optional<kavrin_core::config::SpellingSettings> SpellCenter::take_settings() {
    if (!settings_changed_) return std::nullopt;
    settings_changed_ = false;
    return settings_;
}

namespace {

SpellCenter::Stamp stamp_of(const fs::path& file) {
    struct stat st {};
    // A file that cannot be examined gets the all-zero stamp, so its later appearance counts as a
    // change.
    if (::stat(file.c_str(), &st) != 0) return {};
    // Seconds and nanoseconds join in one integer: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {static_cast<std::uint64_t>(st.st_ino), ns(st.st_ctim), ns(st.st_mtim)};
}

}  // namespace

// Always holds a value; it is an optional so that load() can compare it directly with
// failed_load_. With nothing installed, both stamps stay zero.
std::optional<SpellCenter::FailedLoad> SpellCenter::snapshot(const std::string& code) const {
    FailedLoad out{code, kit_.dictionaries().installed(code), {Stamp{}, Stamp{}}};
    if (out.files) out.stamps = {stamp_of(out.files->aff), stamp_of(out.files->dic)};
    return out;
}

// The checks run from cheap to costly: the files are examined only when a failure of this very
// language is on record.
void SpellCenter::load() {
    const std::string* effective = language();
    if (!effective) return;
    if (!settings_.enabled) return;
    if (current()) return;
    if (loading_) {
        // Cancelling only asks the job to stop. loading_ stays set until poll() sees the job done,
        // and poll() then calls load() for the language wanted by that time, so two loads never
        // run side by side.
        if (loading_->first != *effective) loading_->second.cancel();
        return;
    }
    const DictionaryState* found = row(*effective);
    if (!found || !found->installed) return;
    // A dictionary that failed to load is not tried again until its files change.
    if (failed_load_ && failed_load_->code == *effective && failed_load_ == snapshot(*effective)) return;
    failed_load_.reset();
    kavrin_core::spell::DictionaryStore store = kit_.dictionaries();
    // Copied because found points into dictionaries_, which refresh() may replace while the job
    // still runs.
    DictionaryEntry entry = found->entry;
    loading_.emplace(*effective, jobs_.spawn<Speller>([store = std::move(store), entry = std::move(entry)](
                                                          const jobs::JobContext&) { return store.load(entry); }));
}

std::vector<SpellEvent> SpellCenter::poll() {
    // The codes are gathered first, since taking a task out of the map inside the loop above would
    // invalidate its iterator.
    std::vector<std::string> finished;
    for (auto& [code, task] : tasks_) {
        task.job.poll();
        if (task.job.done) finished.push_back(code);
    }
    for (const std::string& code : finished) {
        // Out of the map before the result is handled, so status_of() no longer reports the task
        // and a new one for this code may start; the node keeps the task alive until the end of
        // the round.
        auto node = tasks_.extract(code);
        Task& task = node.mapped();
        jobs::JobResult<InstalledDictionary> result = std::move(*task.job.result);
        if (result) {
            // The files behind this speller were replaced. While it stayed, current() would return
            // it and load() would see nothing to do.
            if (speller_ && speller_->code() == code) speller_.reset();
            if (task.kind == TaskKind::Install) events_.push_back({SpellEvent::Installed{code}});
            else events_.push_back({SpellEvent::Imported{code}});
        } else {
            // A cancellation is not filtered out here, unlike for the speller load below.
            events_.push_back({SpellEvent::Failed{std::move(result.error())}});
        }
        // Dropped even when the task failed, so the load() below may try the dictionary once more.
        if (failed_load_ && failed_load_->code == code) failed_load_.reset();
        refresh();
        load();
    }
    if (loading_) {
        loading_->second.poll();
        if (loading_->second.done) {
            jobs::JobResult<Speller> result = std::move(*loading_->second.result);
            const std::string code = std::move(loading_->first);
            // Must be emptied before load() below, which starts nothing while a load job is held.
            loading_.reset();
            if (result) {
                // Kept even if the language changed meanwhile: current() compares the codes and
                // does not hand it out.
                speller_ = std::make_shared<const Speller>(std::move(*result));
            } else if (!result.error().is<jobs::JobError::Cancelled>()) {
                // Reported once: the same files are not loaded again until they change.
                failed_load_ = snapshot(code);
                events_.push_back({SpellEvent::Failed{std::move(result.error())}});
            }
            // Picks up a language chosen while the job ran. With "uz" loading and "ru" picked,
            // "uz" is cancelled and "ru" starts here. After a failure, failed_load_ stops an
            // immediate repeat.
            load();
        }
    }
    return std::exchange(events_, {});
}

void SpellCenter::install(const std::string& code) {
    const DictionaryState* found = row(code);
    // A second request while any task for this code runs is ignored, so an install and an import
    // of one code cannot overlap.
    if (!found || !found->entry.source || tasks_.contains(code)) return;
    kavrin_core::spell::DictionaryStore store = kit_.dictionaries();
    DictionaryEntry entry = found->entry;
    track(code, TaskKind::Install,
          jobs_.spawn_async<InstalledDictionary>(
              [store = std::move(store), entry = std::move(entry)](const jobs::JobContext& ctx) {
                  return store.install(entry, ctx);
              }));
}

// Needs no row for the code, unlike install(), because the files come from the caller.
void SpellCenter::import(const std::string& code, fs::path aff, fs::path dic) {
    if (tasks_.contains(code)) return;
    kavrin_core::spell::DictionaryStore store = kit_.dictionaries();
    track(code, TaskKind::Import,
          jobs_.spawn<InstalledDictionary>(
              [store = std::move(store), code, aff = std::move(aff), dic = std::move(dic)](const jobs::JobContext&) {
                  return store.import(code, aff, dic);
              }));
}

// Works at once on the calling thread, not as a job. If it fails, the loaded speller stays in use.
void SpellCenter::remove(const std::string& code) {
    auto removed = kit_.dictionaries().remove(code);
    if (removed) {
        if (speller_ && speller_->code() == code) speller_.reset();
        events_.push_back({SpellEvent::Removed{code}});
    } else {
        events_.push_back({SpellEvent::Failed{jobs::JobError::from(std::move(removed.error()))}});
    }
    if (failed_load_ && failed_load_->code == code) failed_load_.reset();
    refresh();
}

// The task stays listed until poll() finds it done.
void SpellCenter::cancel(const std::string& code) {
    if (auto it = tasks_.find(code); it != tasks_.end()) it->second.job.cancel();
}

void SpellCenter::track(const std::string& code, TaskKind kind, jobs::JobHandle<InstalledDictionary> job) {
    // Would replace a running task of the same code, so install() and import() check for one
    // first.
    tasks_.insert_or_assign(code, Task{std::move(job), kind});
}

// On failure the old rows stay and an event reports the error. The new rows are built aside and
// swapped in whole.
void SpellCenter::refresh() {
    auto listed = kit_.models().dictionaries();
    if (!listed) {
        events_.push_back({SpellEvent::Failed{jobs::JobError::from(std::move(listed.error()))}});
        return;
    }
    const kavrin_core::spell::DictionaryStore store = kit_.dictionaries();
    std::vector<DictionaryState> rows;
    rows.reserve(listed->size());
    for (DictionaryEntry& entry : *listed) {
        // Looked up before the entry is moved from, as the lookup needs its code.
        auto installed = store.installed(entry.code);
        rows.push_back({std::move(entry), std::move(installed)});
    }
    dictionaries_ = std::move(rows);
}

SpellStatus SpellCenter::status() const {
    if (!settings_.enabled) return {SpellStatus::Off{}};
    const std::string* effective = language();
    if (!effective) return {SpellStatus::Unavailable{}};
    // Asked before any task is considered: reinstalling the dictionary in use still reads Ready
    // here, while status_of() shows the download.
    if (current()) return {SpellStatus::Ready{}};
    if (loading_ && loading_->first == *effective) return {SpellStatus::Loading{}};
    return status_of(*effective);
}

// Ignores the enabled switch, and Ready means installed here, not loaded.
SpellStatus SpellCenter::status_of(const std::string& code) const {
    if (auto it = tasks_.find(code); it != tasks_.end()) {
        if (it->second.kind == TaskKind::Import) return {SpellStatus::Loading{}};
        float fraction = 0;
        // The fraction stays 0 while the total is unknown or zero, which also avoids a division by
        // zero; 3 of 12 gives 0.25.
        if (const auto& p = it->second.job.progress; p && p->total > 0)
            fraction = static_cast<float>(p->done) / static_cast<float>(p->total);
        return {SpellStatus::Downloading{fraction}};
    }
    const DictionaryState* found = row(code);
    if (!found) return {SpellStatus::Unavailable{}};
    if (!found->installed) {
        if (found->entry.source) return {SpellStatus::Available{}};
        return {SpellStatus::Unavailable{}};
    }
    if (loading_ && loading_->first == code) return {SpellStatus::Loading{}};
    return {SpellStatus::Ready{}};
}

std::shared_ptr<const Speller> SpellCenter::current() const {
    const std::string* effective = language();
    if (!effective || !speller_) return nullptr;
    // After a language change the old speller no longer matches, so callers get none until the new
    // one is loaded.
    if (settings_.enabled && speller_->code() == *effective) return speller_;
    return nullptr;
}

// A chosen language is returned even when no dictionary has its code; only the UI language needs a
// row. The pointer leads into settings_ or kit_.
const std::string* SpellCenter::language() const {
    if (settings_.language) return &*settings_.language;
    if (row(kit_.settings.ui_language)) return &kit_.settings.ui_language;
    return nullptr;
}

std::vector<SpellLanguage> SpellCenter::languages() const {
    std::vector<SpellLanguage> out;
    out.reserve(dictionaries_.size());
    for (const DictionaryState& r : dictionaries_) {
        const bool installed = r.installed.has_value();
        out.push_back({r.entry.code, r.entry.name, installed, installed || r.entry.source.has_value()});
    }
    return out;
}

}  // namespace kavrin_desktop::spell
