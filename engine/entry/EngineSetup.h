#pragma once
// The engine's composition root: it sees every folder, and installs into the
// lower ones the tables and hooks through which they reach the higher ones.

namespace PL {

// All of the below. Runs once while the program starts (before main); calling
// it again installs the same again.
void InstallEngine();

// The kind-specific set-up of application roots.
void InstallAppRootSetup();
// The processors every scene makes.
void InstallProcessorTable();
// The lower folders' hooks into the scene side: object references, the
// project's screen and import settings, variable scopes, the package
// builder's texture limit and the render system's engine state.
void InstallEngineHooks();

} // namespace PL
