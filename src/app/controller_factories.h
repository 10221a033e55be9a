#pragma once
// Registers, once, every controller type that views get by name (Controllers.get in QML).
void registerControllerFactories();
