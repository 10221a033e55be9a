#pragma once
// Registers the record types that boxes hold with the local store, in their fixed order. Called
// once at start-up before any screen (and by the command-line front end before any command).

void registerRecordTypes();
