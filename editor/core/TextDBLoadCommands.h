#pragma once
// Text-database commands of the current root: the project refresh resets the
// databases and registers each text database file again.
// Every database and the name list dropped; the current database "Default".
void TextDB_reset();
// "Text Database.txt" registers (creates and loads) "Default"; any other name
// the database named between "(" and ")" ("Text Database (%s).txt").
void TextDB_load_file(const char* fileName);
