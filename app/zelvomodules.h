#pragma once

#include <vector>

// One module of the program: what it does when the program starts (registering its classes with
// the registries, preparing its services) and when it ends.
struct TZelvoModule
{
    const char *name;
    void (*initialize)();
    void (*finalize)();
};

// The modules in their fixed order: a module comes after those it uses, and the order in which
// modules register decides which class a registry asks first. Clean-up runs in reverse.
const std::vector<TZelvoModule> &ZelvoModules();

// Runs every module's initialisation in order; FinalizeModules undoes exactly those that ran.
void InitializeModules();
void FinalizeModules();
