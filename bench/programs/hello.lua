-- One line printed: the start-up row against the hello example.
io.write("Hello, world!\n")
