// The list interfaces of the host callback class: plug-ins build and read
// the script's lists through VeaValues of type 7 (linear) and 8 (property).
#pragma once

const void* vealist_services_table();
const void* vealist_linear_table();
const void* vealist_property_table();
