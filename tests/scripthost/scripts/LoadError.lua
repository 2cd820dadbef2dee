-- Raises while it runs, with a message that carries no position.
error("kept as it is", 0)
