/*
 * Builds the table of scenarios the crash test runs by name or in turn. Small change functions are
 * handed to CCrashRun::Save, which runs each on a store as one logged save. A scenario function
 * lays out the starting files, calls run.Start(), takes a recorder from run.Copy() and opens a
 * store on it. It then makes its saves in order, since later ones build on the table and files the
 * earlier ones left. Files must be laid out before Start, because WriteFile goes round the
 * recorder and would not be in the log.
 */
#include "crash_scenarios.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace crash {

namespace {

using CSkip = CRecordingFileCalls::CSkip;

COutcome Add(CStudents& store) {
    return store.AddRecord("Newcomer", 19, "History");
}

// Changes the second record and keeps the count, so the old and new tables differ in content but
// not in length. It needs a table of at least two.
COutcome Edit(CStudents& store) {
    return store.EditRecord(1, "Renamed", 42, "Law");
}

COutcome DeleteFirst(CStudents& store) {
    return store.DeleteRecord(0);
}

// Built once and kept until the program ends, so the pointer that ReplaceByHundred takes into it
// stays valid after the call. The cast there relies on these bytes having the layout of CStudent.
const std::string& Hundred() {
    static const std::string records = NumberedRecords(CStudents::kCapacity);
    return records;
}

COutcome ReplaceByHundred(CStudents& store) {
    return store.ReplaceRecords(reinterpret_cast<const CStudent*>(Hundred().data()), CStudents::kCapacity);
}

// One copy, its saves each said saved.
void Saves(CCrashRun& run, CSkip skip,
           const std::vector<std::pair<const char*, COutcome (*)(CStudents&)>>& saves) {
    run.Start();
    CStudents store(run.path().c_str(), run.Copy(skip));
    // The changes work on the table held by the store, so Edit and DeleteFirst need the file's
    // records loaded first.
    store.ReadRecords();
    for (const auto& [what, change] : saves) {
        run.Save(what, store, change, CEnd::kSaved);
    }
}

// Writes no file before the start, so the save has to create it. With the path
// made/data/students.bin the folders are missing too.
void FirstSave(CCrashRun& run, CSkip skip) {
    Saves(run, skip, {{"add", Add}});
}

// 30 records are 3960 bytes, 32 are 4224: the spare is made, then written
// across the block boundary, then written over a table of another length.
void ThroughTheSpare(CCrashRun& run, CSkip skip) {
    // At 132 bytes a record, the table goes from 3960 bytes to 4092, then 4224, stays there for
    // the edit, and shrinks back to 4092.
    WriteFile(run.path(), NumberedRecords(30));
    Saves(run, skip,
          {{"add a 31st", Add}, {"add a 32nd", Add}, {"edit", Edit}, {"delete back to 31", DeleteFirst}});
}

void KilledAfterItsSwap(CCrashRun& run, CSkip skip) {
    WriteFile(run.path(), NumberedRecords(3));
    run.Start();
    {
        CRecordingFileCalls& killed = run.Copy(skip);
        CStudents store(run.path().c_str(), killed);
        store.ReadRecords();
        run.Save("add", store, Add, CEnd::kSaved);
        // Set only after the first save, so that one completes. The recorder dies at an exchange
        // and not at a rename, so it is the second add that is cut off.
        killed.DieAfterSwap();
        run.Save("add, killed after the swap", store, Add, CEnd::kKilled);
    }
    // A new store with a recorder of its own that is not dead, writing to the same run. It has to
    // cope with whatever the killed copy left beside the file.
    CStudents next(run.path().c_str(), run.Copy(skip));
    next.ReadRecords();
    run.Save("the next copy's add", next, Add, CEnd::kSaved);
}

// The edit comes first because it needs a second record. The deletes then take the table from 3
// records to 2, 1 and 0, so the replace starts from an empty table.
void EditDeleteReplace(CCrashRun& run, CSkip skip) {
    WriteFile(run.path(), NumberedRecords(3));
    Saves(run, skip,
          {{"edit", Edit},
           {"delete", DeleteFirst},
           {"delete", DeleteFirst},
           {"delete the last", DeleteFirst},
           {"import --replace of 100", ReplaceByHundred}});
}

// Each block of the table then passes through many versions on its way,
// more than the model mixes in full.
void ReplaceInShortWrites(CCrashRun& run, CSkip skip) {
    WriteFile(run.path(), NumberedRecords(3));
    run.Start();
    CRecordingFileCalls& calls = run.Copy(skip);
    calls.LimitWrites(1000);
    CStudents store(run.path().c_str(), calls);
    store.ReadRecords();
    // This first save puts a renamed file in place, so that the replace after it goes through the
    // spare. Its 396 bytes fit in one write; the 13200 bytes of the replace need at least 14, the
    // last of 200 bytes.
    run.Save("edit", store, Edit, CEnd::kSaved);
    run.Save("import --replace of 100, 1000 bytes a write", store, ReplaceByHundred, CEnd::kSaved);
}

// The link is relative, so that the folders built from it lead into
// themselves.
void ThroughALink(CCrashRun& run, CSkip skip) {
    std::filesystem::create_directory(run / "home");
    std::filesystem::create_directory(run / "data");
    WriteFile(run / "data/real.bin", NumberedRecords(3));
    // The target is resolved from home, the link's own folder, so it leads to data/real.bin and
    // not to a path from the working folder.
    std::filesystem::create_symlink("../data/real.bin", run.path());
    Saves(run, skip, {{"add", Add}, {"add through the spare", Add}});
}

// The first save renames a temporary file in, the second swaps the spare in.
void FolderSyncFails(CCrashRun& run, CSkip skip, bool afterTheSwap) {
    WriteFile(run.path(), NumberedRecords(3));
    run.Start();
    CRecordingFileCalls& calls = run.Copy(skip);
    CStudents store(run.path().c_str(), calls);
    store.ReadRecords();
    if (afterTheSwap) {
        run.Save("add", store, Add, CEnd::kSaved);
    }
    // The failure fires once, at the first folder sync after a rename or swap. Set here, it hits
    // the next save: a rename if `afterTheSwap` is false, a swap if the extra add ran first. The
    // last add then meets a working sync.
    calls.FailSyncAfterSwap();
    run.Save("add whose folder sync fails", store, Add, CEnd::kNotSaved);
    run.Save("add again", store, Add, CEnd::kSaved);
}

}  // namespace

// The names become parts of test names, so each must be unique and hold only letters, digits and
// underscores, as googletest demands. The tests of skipped syncs look scenarios up by these names
// as well.
const std::vector<CScenario>& Scenarios() {
    static const std::vector<CScenario> scenarios = {
        {"FirstSaveIntoAnEmptyFolder", "students.bin", FirstSave},
        {"FirstSaveIntoFoldersItMakes", "made/data/students.bin", FirstSave},
        {"TheSpareMadeAndSavedThroughAcrossABlock", "students.bin", ThroughTheSpare},
        {"ACopyKilledAfterItsSwapAndTheNextCopysSave", "students.bin", KilledAfterItsSwap},
        {"EditDeleteToEmptyAndReplaceBy100", "students.bin", EditDeleteReplace},
        {"ReplaceBy100InShortWrites", "students.bin", ReplaceInShortWrites},
        {"AFileThatIsALinkIntoAnotherFolder", "home/students.bin", ThroughALink},
        {"AFolderSyncThatFailsAfterTheRename", "students.bin",
         [](CCrashRun& run, CSkip skip) {
             FolderSyncFails(run, skip, false);
         }},
        {"AFolderSyncThatFailsAfterTheSwap", "students.bin",
         [](CCrashRun& run, CSkip skip) {
             FolderSyncFails(run, skip, true);
         }},
    };
    return scenarios;
}

const CScenario& ScenarioNamed(const std::string& name) {
    for (const CScenario& scenario : Scenarios()) {
        if (name == scenario.name) {
            return scenario;
        }
    }
    // This marks the running test as failed without leaving the function, so a valid scenario must
    // still be returned; the first one serves.
    ADD_FAILURE() << "no scenario " << name;
    return Scenarios().front();
}

}  // namespace crash
