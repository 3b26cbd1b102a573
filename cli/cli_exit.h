#pragma once

// tankdef-cli's exit statuses.
enum Exit {
    kExitDone = 0,        // nothing writable differs, a restore verified, a dry run printed its plan
    kExitDifferences = 1, // writable differences (diff) or a write that did not stick (restore, table write)
    kExitUsage = 2,       // bad usage, a bad or unsuitable profile, an output file that cannot be written
    kExitDevice = 3,      // the port or the controller failed
    kExitStopped = 4,     // SIGINT or SIGTERM
};
